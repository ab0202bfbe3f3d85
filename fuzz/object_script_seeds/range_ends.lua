-- The numbers at the ends of the whole-number range and just past them, as numbers and
-- as the texts Lua turns into numbers, with the texts the use keys take as numbers.
life = 2^31 - 1
score = -2^31
damage = 2147483647
damage_inc = 1
shake_power = 2^31
shake_timer = -2^31 - 1
player_relative_position_x = "2147483648"
player_relative_position_y = "-2147483649"
player_relative_position_z = "0x7fffffff"
player_lookat_position_x = "1e10"
player_lookat_position_y = "nan"
player_lookat_position_z = "-0"
player_animation = 2147483648
object_animation = "-2147483649"

function OnInit()
  -- A blow's bonus that takes the damage past the range's end, and a score that
  -- multiplies past it.
  damage_inc = 2^31 - 1
  damage = 2^31 - 1
  score = 4294967296
  duration = 2^-1074
  speed = 9007199254740993
end

function OnSpotTarget()
  life = "-2147483649"
  score = "4294967295"
end
