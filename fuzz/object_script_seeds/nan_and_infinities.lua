-- The numbers no whole number stands for: NaN, both infinities and negative zero, in
-- every key the game reads from an object's environment, changed every frame while
-- the blows land, so that a hit, a blow and a shake each meet them.
local values = { 0/0, 1/0, -1/0, -0.0, -(0/0) }
local keys = { "life", "score", "damage", "damage_inc", "shake_power", "shake_timer",
               "player_relative_position_x", "player_relative_position_y",
               "player_relative_position_z", "player_lookat_position_x",
               "player_lookat_position_y", "player_lookat_position_z",
               "player_animation", "object_animation", "duration", "speed",
               "target_x", "target_y", "target_z" }
local turn = 0

local function Set()
  turn = turn + 1
  for i, key in ipairs(keys) do
    _ENV[key] = values[(i + turn) % #values + 1]
  end
end

Set()

function OnInit()
  Set()
  self:AddEventListener("OnTimer")
  GetEventManager():TriggerEventTimer("nan_" .. self:GetName(), 0, self:GetName())
end

function OnTimer(event)
  if event.name ~= "nan_" .. self:GetName() then return end
  Set()
  GetEventManager():TriggerEventTimer("nan_" .. self:GetName(), 0, self:GetName())
end

function OnEnd()
  self:RemoveEventListener("OnTimer")
end
