-- Integer loop: an integer accumulator updated with multiply, add and modulo.
local reps = tonumber(arg[1] or "") or 300
local t0 = os.clock()
local s
for r = 1, reps do
  s = 0
  for i = 1, 100000 do
    s = (s + i * 7) % 1000003
  end
end
print("reps " .. reps)
print("check " .. s)
print("time " .. (os.clock() - t0))
