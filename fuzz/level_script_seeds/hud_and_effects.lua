-- The HUD, the gating walls, the decals, the particle manager and the sounds as the
-- level drives them, with the level's own pictures, walls, systems and sounds.
local hud = GetHUD()
local gates = GetGatingParticlesManager()
local decals = GetDecalManager()
local particles = GetParticleManager()
local audio = GetAudioManager()

function OnInitGame(event)
  hud:ShowBlackScreen(2)
  hud:ShowCinematicMargins()
  hud:ShowSubtitles("hud/Subtitles_level.dds", 0, 5)
  hud:ShowHelper(0, 6)
  hud:ShowButton("hud/Keyboard_K.dds", 3)
  hud:ShowBossStats()
  hud:ForceDesaturation()
  GetEventManager():TriggerEvent("CEventHUDChange",
                                 { life = 40, gas = 60, grenades = 1, score = 120, force = true,
                                   unhide = true, boss_life_init = 1000, boss_life = 800,
                                   crono_time = 30, grenades_emblem_show = true })
end

function OnTimer(event)
  if event.name == "hud_hide" then
    hud:HideBlackScreen(1)
    hud:HideCinematicMargins()
    hud:HideSubtitles()
    hud:HideHelper()
    hud:HideButton()
    hud:HideBossStats()
    hud:ResetDesaturation()
    GetEventManager():TriggerEvent("CEventHUDChange", { hide = true, hide_speed = 2 })
  elseif event.name == "walls" then
    gates:SmoothDisableGatingPS("ps_gating_avenue_inst", 0.5)
    gates:SmoothDisableGatingPS("ps_gating_backstreet_inst", 0)
    particles:DisableParticleSystem("ps_gating_backstreet_inst")
    particles:EnableParticleSystem("ps_gating_backstreet_inst")
    particles:SetParticleSystemPosition("ps_gating_avenue_inst", 20, 0, -2)
  elseif event.name == "decals" then
    decals:AddDecal(1, 0, 2, 0xFF800000, 0.6, 1, 10, 0.2, 1)
    decals:AddDecal(-2, 0, 4, 0xFF400000, 1.2, 2, 5, 0, 0.5)
    decals:RemoveDecals(2)
    decals:ResetDecals()
  elseif event.name == "sounds" then
    local channel = audio:PlaySound("helper_out", false)
    audio:SetSoundVolume(channel, 0.5)
    audio:PauseSound(channel)
    audio:FadeInSound(channel, 200, 1)
    Log("Sound " .. audio:GetSoundDuration(channel) .. "\n")
    audio:FadeOutSound(channel, 200, 0)
    audio:StopSound(channel)
    local loop = audio:PlaySound3D("zombie_stunned_loop_01", 3, 1, 2, true)
    audio:SetSound3DParams(loop, 1, 20)
    audio:StopSound(loop)
    audio:PlaySong("loading_loop", true)
    audio:SetSongVolume("loading_loop", 0.7)
    audio:FadeOutSong("loading_loop", 500, 0)
    audio:FadeInSong("loading_loop", 500, 1)
    audio:StopSong("loading_loop")
  end
end

GetEventManager():TriggerEventTimer("walls", 0.02, "")
GetEventManager():TriggerEventTimer("decals", 0.03, "")
GetEventManager():TriggerEventTimer("sounds", 0.05, "")
GetEventManager():TriggerEventTimer("hud_hide", 0.09, "")
