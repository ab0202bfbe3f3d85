-- The enemies as the level drives them: the AI manager's groups, a zombie's, a
-- mutant's and the boss's states, cycles, actions, turns and play lists, with the
-- names of the level's own objects, animations, trackers and sequences.
local utils = GetGameObjectUtils()
local ai = GetAIManager()

function OnInitGame(event)
  for _, group in ipairs({ 11, 12, 21, 22, 31, 41, 42, 51, 52, 53 }) do
    Log("Group " .. group .. ": " .. ai:GetEnemyGroupCount(group) .. "\n")
  end
  ai:EnableEnemyGroup(11)
  ai:EnableEnemyGroup(12)
  ai:EnableEnemyGroup(53)
  ai:SetTargetToEnemyGroup(11, "player")
  ai:DisableEnemyGroup(12)
end

local function Zombie()
  local zombie = utils:GetCompBerserker("zombie_diagonal_01")
  if zombie == nil then return end
  zombie:SetTarget("player")
  zombie:SetPlayList1("zombie", "playlist_pass_time", 1, 2, 0, 0.5, true, false, true, true)
  zombie:SetPlayList2("zombie", "playlist_sequence1", 3, 1, "patrol_diagonal_1", "ping_pong",
                      "bar_discussion", "", true)
  zombie:SetState("playlist", 1, true)
  zombie:ExecuteCycle("walk_01")
  zombie:FaceTo(4, 2, 3)
  zombie:TurnToYaw(90, 2)
  zombie:LockState()
  zombie:SetState("go_to_target", 0, false)
  zombie:UnLockState()
  zombie:SetState("go_to_target", 0, true)
end

local function Mutant()
  local mutant = utils:GetCompBerserker("mutant_diagonal_window_01")
  if mutant == nil then return end
  mutant:SetPlayList1("mutant", "playlist_init", 2, 1, 0, 0, false, true, false, false)
  mutant:ExecuteAction("hit_01", "poke")
  mutant:ExecuteActionEx("attack_up_01", "uppercut", true, 0.1, 0.2)
  mutant:EnableCollisions(false)
  mutant:EnableCollisions(true)
  mutant:SetState("corpse", 0, true)
  mutant:Reset()
end

local function Boss()
  local boss = utils:GetCompKrauser("krauser")
  if boss == nil then return end
  boss:SetTarget("player")
  boss:SetPlayList1("krauser", "playlist_pass_time", 1, 1, 0, 0, true, false, true, true)
  boss:SetPlayList2("krauser", "playlist_sequence1", 3, 1, "tracker_casino_patrol", "loop",
                    "boss_walk", "", false)
  boss:ExecuteCycle("idle_01")
  boss:ExecuteAction("provocation_01", "taunt")
  boss:ExecuteActionEx("krauser_attack_kick", "kick", true, 0.2, 0.2)
  boss:FaceTo(70, -3, 2)
  boss:TurnToYaw(-90, 1)
  boss:LockState()
  boss:SetState("go_to_target", 0, false)
  boss:UnLockState()
  boss:SetState("go_to_target", 0, true)
  boss:Reset()
end

function OnTimer(event)
  if event.name == "enemies_zombie" then
    Zombie()
  elseif event.name == "enemies_mutant" then
    Mutant()
  elseif event.name == "enemies_boss" then
    Boss()
  end
end

GetEventManager():TriggerEventTimer("enemies_zombie", 0.02, "")
GetEventManager():TriggerEventTimer("enemies_mutant", 0.05, "")
GetEventManager():TriggerEventTimer("enemies_boss", 0.08, "")
