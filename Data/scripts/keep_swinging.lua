-- Written by tools/gen_loading_scene: keeps an animated object's "swing" going
-- while the object is enabled, playing it again each `duration` seconds (a key of
-- the object's Script element).

-- The chain of swings that is live: a checkpoint load starts a new one, and the
-- timer of an older chain that the load did not drop finds another name and ends
-- its chain. An upvalue, which the load's restore of the environment leaves alone.
local chain = 0

local function Again()
  return self:GetName() .. "_again_" .. chain
end

local function Play()
  local animator = GetGameObjectUtils():GetCompAnimator(self:GetName())
  if animator == nil then return end
  animator:ExecuteAnimationAction("swing", 1.0, 0.1, 0.1, false)
  GetEventManager():TriggerEventTimer(Again(), duration, self:GetName())
end

function OnInit()
  self:AddEventListener("OnTimer")
  self:AddEventListener("OnLoadCheckPoint")
  Play()
end

function OnEnd()
  self:RemoveEventListener("OnTimer")
  self:RemoveEventListener("OnLoadCheckPoint")
end

function OnTimer(event)
  if event.name == Again() then Play() end
end

-- A posted checkpoint load drops every timer, the next swing's too, and its restore
-- stops the swing playing: it starts again here. This relies on the object manager
-- hearing the load before this script does (it listens from its start, the script
-- from its OnInit), so that the object is back and the swing played here stays.
function OnLoadCheckPoint(event)
  chain = chain + 1
  Play()
end
