-- Numbers beyond what a whole number holds (NaN, the infinities, past the int range and
-- just at its ends) where the game keeps whole numbers: the whole-number parameters of
-- the bound functions, the whole-number fields of the events, the level's globals that
-- the game reads as whole numbers, and the timers' delays. Each call on its own, as the
-- level loads and once play has begun.
local f = GetLuaFunctions()
local ai = GetAIManager()
local hud = GetHUD()
local events = GetEventManager()
local utils = GetGameObjectUtils()
local edges = { 1e10, -1e10, 2^31, -2^31 - 1, 2^31 - 1, -2^31, 2^32, 2^53, 1e308, -1e308,
                1/0, -1/0, 0/0, -0.0, 4294967295, -2147483649 }

local function Each(call)
  for _, n in ipairs(edges) do pcall(call, n) end
end

local function CallAll()
  Each(function(n) f:PlayerAddLife(n) end)
  Each(function(n) f:PlayerAddGrenades(n) end)
  Each(function(n) f:PlayerAddGas(n) end)
  Each(function(n) ai:EnableEnemyGroup(n) end)
  Each(function(n) ai:DisableEnemyGroup(n) end)
  Each(function(n) Log("Group " .. ai:GetEnemyGroupCount(n) .. "\n") end)
  Each(function(n) ai:SetTargetToEnemyGroup(n, "player") end)
  Each(function(n) hud:ShowSubtitles("hud/Subtitles_level.dds", n, 1) end)
  Each(function(n) hud:ShowHelper(n, 1) end)
  Each(function(n) hud:ShowButton("hud/Keyboard_K.dds", n) end)
  Each(function(n) GetDecalManager():AddDecal(1, 0, 2, 0xFF800000, n, n, n, n, n) end)
  Each(function(n) GetDecalManager():AddDecal(1, 0, 2, n, 0.5, 1, 1, 0.1, 0.1) end)
  Each(function(n) GetDecalManager():RemoveDecals(n) end)
  Each(function(n) Log("Flag " .. tostring(CheckFlag(n, n)) .. "\n") end)
  Each(function(n) utils:GetCompRenderer("player"):SetSubMaterial(n, n) end)
  Each(function(n) utils:GetCompBerserker("zombie_diagonal_01"):SetState("idle", n, true) end)
  Each(function(n)
    utils:GetCompBerserker("zombie_diagonal_02"):SetPlayList1("zombie", "playlist_init", n, n, n, n,
                                                               true, true, true, true)
  end)
  Each(function(n)
    utils:GetCompBerserker("zombie_diagonal_03"):SetPlayList2("zombie", "playlist_sequence1", n, n,
                                                               "patrol_diagonal_1", "loop", "", "", true)
  end)
  Each(function(n) utils:GetCompAnimator("player"):ExecuteAnimationAction("idle_01", n, n, n, false) end)
  local audio = GetAudioManager()
  Each(function(n)
    local channel = audio:PlaySound("helper_out", false)
    audio:FadeOutSound(channel, n, 0)
    audio:FadeInSound(n, n, 1)
    audio:SetSoundVolume(n, n)
    audio:StopSound(n)
  end)
  Each(function(n) audio:FadeInSong("loading_loop", n, 1) end)
  audio:StopSong("loading_loop")
end

CallAll()

-- The level's globals that the game reads as whole numbers: the zone the blood is
-- left in and the one of the final scene.
main_zone = 1e10
FINALSCENE = 0/0

function OnInitGame(event)
  CallAll()
  -- Events whose whole-number fields are past the range.
  events:TriggerEvent("CEventZoneChange", { zone = 1e10, zone_prev = -1/0 })
  events:TriggerEvent("CEventHUDChange",
                      { life = 2^31, gas = 0/0, grenades = -2^31 - 1, score = 1e10, force = true,
                        boss_life_init = 1/0, boss_life = -1e10, crono_time = 1e308 })
  events:TriggerEvent("CEventDeath", { type = "enemy", name = "zombie_diagonal_03", group = 2^53 })
  events:TriggerEvent("CEventAction",
                      { gameobject = "zombie_diagonal_01", name = "hit_01", id = "poke", begin = true,
                        playlist_type = "playlist_init", playlist_group = 1e10, playlist_id = 0/0 })
  events:TriggerEvent("CEventReachPos",
                      { gameobject = "zombie_diagonal_01", pos_id = "patrol_diagonal_1", waypoint = -2^31 - 1 })
  events:TriggerEvent("CEventPlayerAttack", { begin = true, damage = 1e10, type = "X1" })
  events:TriggerEvent("CEventEnemyAttack",
                      { damage = -1e10, range_min = 0/0, range_max = 1/0, angle = 1e308, type = "attack_short_01" })
  events:TriggerEvent("CEventShockWave",
                      { attacker = "krauser", pos_x = 0, pos_y = 0, pos_z = 0, speed = 1/0, range = 1e10,
                        damage = 2^31 })
  events:TriggerEvent("CEventShake", { power = 0/0, timer = 1e308 })
  events:TriggerEvent("CEventFatality",
                      { fatality_name = "fatality_01", fatality_target_name = "zombie_diagonal_01",
                        duration = 0/0, kill_frame = 1e10 })
  events:TriggerEvent("CEventExplosion",
                      { source = "grenades", pos_x = 2, pos_y = 0, pos_z = 3, range = 1/0, damage = 1e10 })
  -- Timers whose delays are no time at all, or forever.
  events:TriggerEventTimer("edge_nan", 0/0, "")
  events:TriggerEventTimer("edge_inf", 1/0, "")
  events:TriggerEventTimer("edge_minus_inf", -1/0, "")
  events:TriggerEventTimer("edge_huge", 1e308, "")
  events:TriggerEventTimerEx("edge_nan_ex", 0/0, "zombie_diagonal_01", "1e10")
  events:TriggerEventTimerEx("edge_negative_ex", -2^31 - 1, "player", "0/0")
  f:SetSlowMotion(true)
end

function OnTimer(event)
  Log("Timer " .. tostring(event.name) .. "\n")
  if event.name == "edge_minus_inf" then
    f:PlayerAddLife(-1/0)
    f:PlayerAddLife(1/0)
    Log("Player " .. f:PlayerGetLife() .. " " .. f:PlayerGetGrenades() .. "\n")
  end
end
