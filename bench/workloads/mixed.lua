-- A mixed program: a sieve of primes in an array, a function call per prime,
-- and a string of the last digits of every 50th prime.
local function digitSum(number)
  local n, s = number, 0
  while n > 0 do
    s = s + n % 10
    n = n // 10
  end
  return s
end

local reps = tonumber(arg[1] or "") or 100
local sieve = {}
local t0 = os.clock()
local found, digitTotal, digits
for r = 1, reps do
  for i = 0, 20000 do
    sieve[i] = 0
  end
  found = 0
  digitTotal = 0
  digits = ""
  for i = 2, 20000 do
    if sieve[i] == 0 then
      found = found + 1
      digitTotal = digitTotal + digitSum(i)
      if found % 50 == 0 then digits = digits .. string.char(48 + i % 10) end
      if i <= 20000 // i then
        for j = i * i, 20000, i do
          sieve[j] = 1
        end
      end
    end
  end
end
print("reps " .. reps)
print("check " .. found .. " " .. digitTotal .. " " .. digits)
print("time " .. (os.clock() - t0))
