-- Every number the game reads from an object's environment beyond what a whole number
-- holds: life, score, damage and its bonus as the hits and blows take them, the shake of
-- a blow, where the player stands and looks to use the object. Set as the file runs and
-- again as the object is switched on, after its Script element's keys.
local function Set()
  life = 1e10
  score = 2^31
  damage = -2^31 - 1
  damage_inc = 1e308
  shake_power = 1e10
  shake_timer = -1e10
  player_relative_position_x = 2^53
  player_relative_position_y = -1e308
  player_relative_position_z = 1e10
  player_lookat_position_x = 2^31
  player_lookat_position_y = -2^31 - 1
  player_lookat_position_z = 1e309
  player_animation = 1e10
  object_animation = -2^31 - 1
  -- The hosts' own keys: a sign's swing period, a walker's goal and speed.
  duration = 1e10
  speed = 1e10
  target_x, target_y, target_z = 1e10, -1e10, 2^31
end

Set()

function OnInit()
  Set()
  self:AddEventListener("OnTimer")
  GetEventManager():TriggerEventTimer("beyond_" .. self:GetName(), 0.1, self:GetName())
end

-- Later the life left is as far the other way, so that the next blow starts below the
-- range.
function OnTimer(event)
  if event.name ~= "beyond_" .. self:GetName() then return end
  life = -1e10
  score = -2^31 - 1
  damage_inc = -1e308
end

function OnSpotTarget()
  life = 2^31
  damage = 2^31
end

function OnEnd()
  self:RemoveEventListener("OnTimer")
end
