-- Functions of the game's interface with arguments of the wrong kinds and out of range,
-- each call on its own, before the level has loaded and again once it has; and a
-- handler that never ends.
local f = GetLuaFunctions()
local utils = GetGameObjectUtils()
local calls = {
  function() f:CameraSetRailsMode("linear_rails", "line_main_street", "cut") end,
  function() f:CameraSetRailsMode("", nil, "teleport") end,
  function() f:CameraExecuteDramaticZoom("zoom", 1, 2, 3, 4, 5, 6) end,
  function() f:CameraSetField(nil) end,
  function() f:CameraSetFarPlane(0) end,
  function() f:CameraSetDistanceToTarget(-1e30) end,
  function() f:CameraAccelerateCinematic(0/0, 1/0) end,
  function() f:PlayerSetPosition(0/0, 1/0, -1/0) end,
  function() f:PlayerLookAt(1e38, 0, -1e38) end,
  function() f:PlayerAddLife(-2147483648) end,
  function() f:PlayerAddGas(1e300) end,
  function() f:PlayerAddGrenades("two") end,
  function() f:PlayerSetState(nil) end,
  function() f:PlayerSetState("corpse") end,
  function() f:PlayerFollowTracker("player") end,
  function() f:PlayerPerformCinematicAction(nil, "", true) end,
  function() f:ShowUseButton() end,
  function() f:ActivateOrbParticle("orb", 1, 2, 3) end,
  function() f:ActivateOrbParticle("blood", 0/0, 0, 0) end,
  function() f:ActivateParticleSystemPos({}, 1, 2, 3) end,
  function() f:SetInGameState("cancelable_cinematic") end,
  function() f:SetCinematicDoF(true) end,
  function() f:SetSlowMotion(true) end,
  function() GetGatingParticlesManager():SmoothDisableGatingPS("ps_gating_avenue_inst", -1) end,
  function() GetGatingParticlesManager():SmoothDisableGatingPS("ps_gating_backstreet_inst", 1e30) end,
  function() GetHUD():ShowSubtitles("hud/Subtitles_level.dds", 99, 5) end,
  function() GetHUD():ShowHelper(-1, 0/0) end,
  function() GetHUD():ShowButton(nil, -1) end,
  function() GetAIManager():EnableEnemyGroup(11) end,
  function() GetAIManager():EnableEnemyGroup(-2147483648) end,
  function() GetAIManager():SetTargetToEnemyGroup(11, "player") end,
  function() GetAIManager():SetTargetToEnemyGroup(12, "zombie_diagonal_01") end,
  function() utils:GetCompBerserker("zombie_diagonal_01"):SetState("idle", 0, true) end,
  function() utils:GetCompBerserker("zombie_diagonal_02"):SetPlayList1("zombie", "playlist_init", 2, 300, -5, -1, true, true, true, true) end,
  function() utils:GetCompBerserker("zombie_diagonal_03"):SetPlayList2("mutant", "", 0, 0, "player", "sideways", "", "", true) end,
  function() utils:GetCompKrauser("krauser"):TurnToYaw(0/0, 1/0) end,
  function() utils:GetCompKrauser("zombie_diagonal_01") end,
  function() utils:GetCompAnimator(nil) end,
  function() utils:GetCompAnimator("zombie_diagonal_04"):ExecuteAnimationAction("", -1, -1, -1, true) end,
  function() utils:GetCompTransform("player"):BeginLinearMovement("run", 0/0, 0, 0, -1) end,
  function() GetDecalManager():AddDecal(0, 0, 0, 0xFFFFFFFF, -1, -1, 0, 0, 0) end,
  function() GetDecalManager():RemoveDecals(-2147483648) end,
  function() GetEventManager():TriggerEvent("CEventDeath", { type = 1, name = {} }) end,
  function() GetEventManager():TriggerEvent("", nil) end,
  function() GetEventManager():TriggerEventTimer("odd", -1, "nobody") end,
}

local function CallAll()
  for _, call in ipairs(calls) do pcall(call) end
end

CallAll()

function OnInitGame(event)
  CallAll()
end

function OnTimer(event)
  while true do f:PlayerAddLife(1) end
end
