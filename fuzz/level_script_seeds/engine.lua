-- The engine's side of the level's interface: every game event posted with the
-- fields it carries, at once, later and by a timer; the collision manager; objects
-- and components switched by name; the trigger handlers with the object that
-- entered; the host's own functions.
local events = GetEventManager()
local collision = GetCollisionManager()

function OnInitLoading(event)
  collision:Pause()
end

function OnInitGame(event)
  local objects = GetGameObjectManager()
  collision:Resume()
  collision:Reset()
  collision:DisableCollision("collision_gate_avenue")
  collision:EnableCollision("collision_gate_avenue")
  objects:DisableObject("collision_gate_backstreet")
  objects:EnableObject("collision_gate_backstreet")
  objects:DisableComponent("zombie_diagonal_02", "CCharacterCollider")
  objects:EnableComponent("zombie_diagonal_02", "CCharacterCollider")
  Log("Flags " .. tostring(CheckFlag(5, 2)) .. " " .. tostring(CheckFlag(5, 33)) .. "\n")

  events:TriggerEvent("CEventZoneChange", { zone = 1, zone_prev = 0 })
  events:TriggerEvent("CEventPlayerAttack", { begin = true, damage = 10, type = "X1" })
  events:TriggerEvent("CEventEnemyAttack",
                      { damage = 5, range_min = 0, range_max = 1.4, angle = 60, type = "attack_short_01" })
  events:TriggerEvent("CEventCinematic", { playing = true })
  events:TriggerEvent("CEventSequence", { name = "bar_discussion", gameobject = "zombie_bar_01" })
  events:TriggerEvent("CEventReachPos", { gameobject = "zombie_diagonal_01", pos_id = "patrol_diagonal_1", waypoint = 2 })
  events:TriggerEvent("CEventAction",
                      { gameobject = "zombie_diagonal_01", name = "hit_01", id = "poke", begin = true,
                        playlist_type = "playlist_init", playlist_group = 2, playlist_id = 1 })
  events:TriggerEvent("CEventHit",
                      { game_object_receiver = "zombie_diagonal_01", game_object_attacker = "player" })
  events:TriggerEvent("CEventShockWave",
                      { attacker = "krauser", pos_x = -70, pos_y = 0, pos_z = 0, speed = 12, range = 4,
                        damage = 25 })
  events:TriggerEvent("CEventShake", { power = 0.2, timer = 0.3 })
  events:TriggerEvent("CEventEnableUse", { usable = true, object_name = "lever_backstreet" })
  events:TriggerEvent("CEventFatality",
                      { fatality_name = "fatality_01", fatality_target_name = "zombie_diagonal_01",
                        duration = 2, kill_frame = 0.6 })
  events:TriggerEvent("CEventExplosion",
                      { source = "grenades", pos_x = -72, pos_y = 0, pos_z = 1, range = 5, damage = 50 })
  events:TriggerEvent("CEventOrbAbsorved", { type_name = "life_orb" })
  events:TriggerEventImmediate("CEventUse", { object_name = "lever_backstreet", begin = false })
  events:TriggerEventImmediate("CEventDeath", { type = "enemy", name = "zombie_diagonal_03", group = 11 })
  events:TriggerEventTimer("engine_timer", 0.03, "")
  events:TriggerEventTimerEx("engine_timer_ex", 0.06, "zombie_diagonal_01", "data")
end

function OnTimer(event)
  if event.name == "engine_timer_ex" then
    events:TriggerEvent("CEventEndGame", {})
  end
end

-- The player starts inside the diagonal street's zone.
function OnEnter_trigger_zone_diagonal(event)
  local other = event.gameobject_dst
  if other == nil then return end
  Log("Trigger: " .. other:GetName() .. " " .. other:GetId() .. " " .. tostring(other:IsEnabled()) .. "\n")
  other:AddEventListener("OnZoneChange")
  other:RemoveEventListener("OnZoneChange")
end

function OnMovement(event)
  Log("Movement " .. tostring(event.name) .. "\n")
end
