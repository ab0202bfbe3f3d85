-- Written by tools/gen_loading_scene: keeps an animated object's "swing" going
-- while the object is enabled, playing it again each `duration` seconds (a key of
-- the object's Script element).

local function Again()
  return self:GetName() .. "_again"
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

-- A checkpoint load drops every timer, the next swing's too, and its restore stops the
-- swing playing: it starts again once the object is back.
function OnLoadCheckPoint(event)
  Play()
end
