-- Finalizers a script might give its tables: one that never ends, one that fails and
-- one that counts, with the collector run from the script and by the engine's own
-- allocations; and a Lua class with a finalizer, where the host lets scripts make one.
finalized = 0
local function forever() while true do end end
local function fails() error("finalizer fails") end
local counts = { __gc = function() finalized = finalized + 1 end }
for i = 1, 20 do
  setmetatable({}, { __gc = forever })
  setmetatable({}, { __gc = fails })
  setmetatable({}, counts)
end
collectgarbage("collect")
local weak = setmetatable({}, { __mode = "k", __gc = fails })
weak[{}] = true
for i = 1, 50 do
  GetEventManager():TriggerEvent("OnSequence", { name = "finalizers", begin = true })
end
if class then
  pcall(function()
    class "Finalized"
    function Finalized:__init() end
    function Finalized:__finalize() while true do end end
    for i = 1, 10 do Finalized() end
  end)
end
collectgarbage("collect")
Log("finalized " .. finalized .. "\n")
