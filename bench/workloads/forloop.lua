-- Empty numeric for loops: the cost of the loop instructions alone.
local reps = tonumber(arg[1] or "") or 300
local t0 = os.clock()
for r = 1, reps do
  for j = 1, 100000 do
  end
end
print("reps " .. reps)
print("check " .. 100001)
print("time " .. (os.clock() - t0))
