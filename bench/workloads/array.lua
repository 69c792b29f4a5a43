-- Arrays: fill an array of 10000 integers, then sum it.
local reps = tonumber(arg[1] or "") or 1000
local a = {}
local t0 = os.clock()
local s
for r = 1, reps do
  for i = 1, 10000 do
    a[i] = (i * 13) % 1000
  end
  s = 0
  for i = 1, 10000 do
    s = s + a[i]
  end
end
print("reps " .. reps)
print("check " .. s)
print("time " .. (os.clock() - t0))
