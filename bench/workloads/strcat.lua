-- String building: a 10000-character string grown two characters at a time.
local reps = tonumber(arg[1] or "") or 100
local t0 = os.clock()
local s
for r = 1, reps do
  s = ""
  for i = 1, 5000 do
    s = s .. "ab"
  end
end
print("reps " .. reps)
print("check " .. #s)
print("time " .. (os.clock() - t0))
