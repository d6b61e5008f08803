-- LÖVE's side of the comparison: a 512 x 512 window without vsync (the
-- harness runs it with SDL's offscreen driver).
function love.conf(t)
	t.identity = "flindor-compare"
	t.window.width = 512
	t.window.height = 512
	t.window.vsync = 0
	t.modules.joystick = false
	t.modules.touch = false
	t.modules.video = false
end
