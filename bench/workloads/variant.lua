-- Variant arithmetic: dynamic values, a float sum and an integer remainder.
local reps = tonumber(arg[1] or "") or 100
local t0 = os.clock()
local v, w
for r = 1, reps do
  v = 0
  w = 0
  local d = 0.5
  for i = 1, 100000 do
    v = v + i * d
    w = (w + i) % 1000
  end
end
print("reps " .. reps)
print("check " .. w .. " " .. math.floor(v))
print("time " .. (os.clock() - t0))
