-- The level's enemies: each zone's enemy groups come on as the zone begins (n * 10 + 1
-- its zombies, n * 10 + 2 its mutants, n the zone number counted from 1), and the bar's
-- zombies start arguing as the player first walks in. A zone's groups come on once: a
-- fighter that has died or faded away stays so when the player comes back to its zone.
-- A checkpoint brings the fighters back as they were at its save, its own zone's still
-- switched off, and they come on again as that zone begins again.

-- The zones whose fighters have come on. The contents of a table are the level's to
-- bring back at a checkpoint (EnemiesOnLoadCheckPoint).
zone_fighters_on = {}

function EnemyGroupsOfZone(zone)
  return { (zone + 1) * 10 + 1, (zone + 1) * 10 + 2 }
end

-- Play begins: no zone's fighters are on yet.
function EnemiesBegin()
  zone_fighters_on = {}
end

function OnZoneChange(event)
  -- Hosts without the game's enemies (tools, tests) have no manager.
  local ai = GetAIManager and GetAIManager()
  if ai == nil then return end
  if not zone_fighters_on[event.zone] then
    zone_fighters_on[event.zone] = true
    for _, group in ipairs(EnemyGroupsOfZone(event.zone)) do
      ai:EnableEnemyGroup(group)
    end
    if event.zone == ZONE_BAR then
      GetEventManager():TriggerEvent("CEventSequence", { name = "bar_discussion", gameobject = "" })
    end
  end
  if BossOnZoneChange then BossOnZoneChange(event) end
end

-- The save comes as its zone begins, before the zone's fighters are on.
function EnemiesOnSaveCheckPoint(saved)
  saved.zone_fighters_on = {}
  for zone in pairs(zone_fighters_on) do saved.zone_fighters_on[zone] = true end
end

function EnemiesOnLoadCheckPoint(saved)
  for zone in pairs(zone_fighters_on) do zone_fighters_on[zone] = nil end
  for zone in pairs(saved.zone_fighters_on or {}) do zone_fighters_on[zone] = true end
  zone_fighters_on[saved.zone] = nil
end

-- The log tells what the level makes the enemies do, not their routines.
function OnAction(event)
  if event.playlist_type ~= "" then return end
  Log("Enemy " .. tostring(event.gameobject) .. ": " .. tostring(event.name) ..
      (event.begin and " begins\n" or " ends\n"))
end

function OnSequence(event)
  if not event.begin or event.gameobject ~= "" then return end
  Log("Level: sequence " .. tostring(event.name) .. " begins\n")
end
