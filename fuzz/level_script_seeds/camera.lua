-- The main camera as the level drives it: rails, fields, cinematics and the dramatic
-- zoom, with the names of the level's own objects, modes and transitions.
local f = GetLuaFunctions()

-- The camera is the level's once it has loaded: before that the calls are ignored.
function OnInitLoading(event)
  f:CameraSetRailMaxDistance(12)
end

local function Rails()
  f:CameraSetRailMaxDistance(12)
  f:CameraSetRailsMode("linear_rails", "line_main_street", "cut")
  f:CameraSetField("line_main_street")
  f:CameraSetTarget("player")
  f:CameraSetTargetHeight(1.6)
  f:CameraSetDistanceToTarget(7.5)
  f:CameraAddTargetBias(0, 0.5, 0)
  f:CameraAddInmediateTargetBias(0.2, 0, -0.2)
  f:CameraRemoveTargetBias()
  f:CameraSetYaw(30)
  f:CameraSetPitch(-15)
  f:CameraRotateYaw(45)
  f:CameraRotatePitch(-5)
  f:CameraSetInmediateYaw(90)
  f:CameraSetInmediatePitch(-20)
  f:CameraSetFarPlane(400)
  f:CameraOverrideNextPosition()
end

function OnInitGame(event)
  Rails()
  f:CameraSetMode("fixed")
  f:CameraSetTransitionMode("blending")
  f:CameraSetPosition(4, 3, -6)
  f:CameraSetPositionTarget(0, 1.5, 0)
  f:CameraMoveCameraTo("travelling", 8, 3, -4)
  f:CameraSetMode("pan")
  f:CameraSetTargetPosition("zombie_diagonal_01")
  f:CameraSetInmediateTarget("krauser")
  f:CameraSetMode("linear_fixed_rails")
  f:CameraSetTracker("line_bar_rail")
  f:CameraSetRailsMode("linear_rails", "line_bar_rail", "blending")
  local x, y, z = f:CameraGetPositionX(), f:CameraGetPositionY(), f:CameraGetPositionZ()
  Log("Camera at " .. x .. " " .. y .. " " .. z .. "\n")
end

-- A cinematic along the casino's tracker, then the zoom on the boss.
function OnTimer(event)
  if event.name == "camera_cinematic" then
    f:CameraSetTracker("tracker_casino_cinematic")
    f:CameraSetCinematicMode("fixed_target")
    f:CameraSetMode("cinematic")
    f:CameraSetCinematicSpeed(2)
    f:CameraEnableCinematicSpring(0.8)
    f:CameraAccelerateCinematic(1.5, 6)
    f:CameraSetCinematicMode("target")
  elseif event.name == "camera_zoom" then
    f:CameraRemoveAcceleration()
    f:CameraDisableCinematicSpring()
    f:CameraSetCinematicMode("fixed_direction")
    f:CameraExecuteDramaticZoom("boss_zoom", 74, 2, -3, 77, 1.5, -3)
  elseif event.name == "camera_back" then
    f:CameraSetCinematicMode("no_target")
    f:CameraSetMode("normal")
    f:CameraSetTransitionMode("cut")
    f:CameraSetTarget("player")
  end
end

GetEventManager():TriggerEventTimer("camera_cinematic", 0.02, "")
GetEventManager():TriggerEventTimer("camera_zoom", 0.05, "")
GetEventManager():TriggerEventTimer("camera_back", 0.09, "")
