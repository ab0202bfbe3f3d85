-- The player and the game's settings as the level drives them: his place, his stock,
-- his states and cinematic actions, the orbs and effects placed for him, slow motion
-- and the cinematic states; and his components through the helpers.
local f = GetLuaFunctions()
local utils = GetGameObjectUtils()

function OnInitGame(event)
  f:PlayerSetPosition(2, 0, 3)
  f:PlayerSetYaw(1.5708)
  f:PlayerLookAt(10, 0, 3)
  f:PlayerAddLife(-30)
  f:PlayerAddGas(-40.5)
  f:PlayerAddGrenades(-1)
  Log("Player " .. f:PlayerGetLife() .. " " .. f:PlayerGetGas() .. " " .. f:PlayerGetGrenades() .. "\n")
  f:PlayerAddLife(50)
  f:PlayerAddGas(25)
  f:PlayerAddGrenades(2)
  f:ShowUseButton()
  f:SetInGameState("uncancelable_cinematic")
  f:SetCinematicDoF(true)
  f:SetSlowMotion(true)
end

function OnTimer(event)
  if event.name == "player_cinematic" then
    f:PlayerSetState("idle_cinematic")
    f:PlayerPerformCinematicAction("idle_01", "cover_in_01", true)
    f:PlayerFollowTracker("tracker_diagonal_patrol")
    f:PlayerSetState("walk_cinematic")
  elseif event.name == "player_effects" then
    f:ActivateOrbParticle("life_orb", 3, 1, 2)
    f:ActivateOrbParticle("gas_orb", -3, 1, 2)
    f:ActivateParticleSystemPos("blood", 1, 1.2, 1)
    f:ActivateParticleSystemPos("puf_small", 0, 0, 4)
    f:ActivateParticleSystem("splash")
    f:ActivateParticleSystem("explosion")
  elseif event.name == "player_components" then
    local transform = utils:GetCompTransform("player")
    if transform ~= nil then
      transform:SetPosition(transform:GetX() + 1, transform:GetY(), transform:GetZ())
      transform:SetYaw(0.5)
      transform:BeginLinearMovement("step", 4, 0, 3, 2)
      transform:EndLinearMovement()
    end
    local renderer = utils:GetCompRenderer("player")
    if renderer ~= nil then
      renderer:SetSubMaterial(900, 0)
      renderer:SetCastShadow(false)
    end
    local collider = utils:GetCompCharacterCollider("player")
    if collider ~= nil then
      collider:TestFloor(false)
      collider:TestWalls(true)
    end
    local animator = utils:GetCompAnimator("player")
    if animator ~= nil then
      animator:ExecuteAnimationAction("random_01", 1, 0.2, 0.2, false)
      animator:ClearLockedActions()
      animator:ResetOnCheckPoint(true)
      animator:SetStatic(false)
    end
  elseif event.name == "player_back" then
    f:SetSlowMotion(false)
    f:SetCinematicDoF(false)
    f:SetInGameState("gameplay")
    f:PlayerSetState("idle")
    f:PlayerReset()
  end
end

GetEventManager():TriggerEventTimer("player_cinematic", 0.02, "")
GetEventManager():TriggerEventTimer("player_effects", 0.04, "")
GetEventManager():TriggerEventTimer("player_components", 0.06, "")
GetEventManager():TriggerEventTimer("player_back", 0.09, "")
