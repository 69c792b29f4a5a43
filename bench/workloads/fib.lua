-- Recursive function calls: the naive Fibonacci function.
local function fib(n)
  if n < 2 then
    return n
  else
    return fib(n - 1) + fib(n - 2)
  end
end

local reps = tonumber(arg[1] or "") or 100
local t0 = os.clock()
local f
for r = 1, reps do
  f = fib(20)
end
print("reps " .. reps)
print("check " .. f)
print("time " .. (os.clock() - t0))
