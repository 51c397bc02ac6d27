-- Ardour, headless on its Dummy backend: Orvane's VST 2 library on a stereo track fed by "Orvane Test
-- Tones" (orvane_test_tones.lua: tones at 250 Hz to 4 kHz on the left, half their level on the right).
-- Band 4 (1 kHz, Q 1) is set through Ardour's own controls of the plug-in, each choice at the value
-- Ardour's control steps to, and every bounce is measured per tone and channel against a flat one.
-- Prints one "orvane-vst2 ok|FAIL ..." line per case. Run by scripts/test-ardour, with ZEL_ARDOUR_SESSION
-- naming a new folder.
local session, track, rate = dofile ("tests/ardour/session.lua") ("orvane-vst2", "Tones")
local tones = ARDOUR.LuaAPI.new_luaproc (session, "Orvane Test Tones")
local orvane = ARDOUR.LuaAPI.new_plugin (session, "Orvane", ARDOUR.PluginType.LXVST, "")
assert (not tones:isnil (), "no Orvane Test Tones among the Lua scripts")
assert (not orvane:isnil (), "the VST 2 library Orvane was not found (is it scanned?)")
assert (track:add_processor_by_index (tones, 0, nil, true) == 0, "could not add the tones")
assert (track:add_processor_by_index (orvane, 1, nil, true) == 0, "could not add Orvane")
local plugin = orvane:to_insert ():plugin (0)

-- Band 4's controls: the output gain, then bands of twelve.
local band = { on = 37, shape = 38, gain = 40, slope = 42, stereo = 47 }
local labels = { on = "4 On", shape = "4 Shape", gain = "4 Gain", slope = "4 Slope", stereo = "4 Stereo" }
for key, index in pairs (band) do
	assert (plugin:parameter_label (index) == labels[key], "control " .. index .. " is not " .. labels[key])
end

-- The value Ardour's control of a parameter takes at its k-th step from the bottom, and the number of
-- steps it has: what the generic editor's stepper and an automation lane in steps reach.
local function descriptor (index)
	local _, refs = plugin:get_parameter_descriptor (index, ARDOUR.ParameterDescriptor ())
	return refs[2]
end
local function stepValues (index)
	local d = descriptor (index)
	local values = {}
	local count = math.floor ((d.upper - d.lower) / d.step + 0.5) + 1
	for k = 0, count - 1 do values[k] = d.lower + k * d.step end
	return values, count
end
local function set (index, value) assert (ARDOUR.LuaAPI.set_processor_param (orvane, index, value)) end

-- ---- Measuring -------------------------------------------------------------------------------------
local kTones = { 250, 500, 1000, 2000, 4000 }
local kSettle, kWindow = rate / 2, rate -- skip half a second, then analyse one second of whole cycles
local itt = ARDOUR.InterThreadInfo ()
local memory = ARDOUR.DSP.DspShm (kWindow)

-- The amplitude of each tone in one channel of the bounce (Goertzel, one bin per tone).
local function toneLevels (readable, channel)
	assert (readable:read (memory:to_float (0), kSettle, kWindow, channel) == kWindow, "short bounce")
	local x = memory:to_float (0):array ()
	local levels = {}
	for t, f in ipairs (kTones) do
		local coefficient = 2 * math.cos (2 * math.pi * f / rate)
		local s1, s2 = 0, 0
		for i = 1, kWindow do
			s1, s2 = x[i] + coefficient * s1 - s2, s1
		end
		levels[t] = 2 * math.sqrt (math.max (0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / kWindow
	end
	return levels
end

local bounces = 0
local function bounce ()
	bounces = bounces + 1
	local region = track:bounce_range (0, kSettle + kWindow, itt, orvane, true, "case" .. bounces, false)
	assert (not region:isnil (), "bounce failed")
	local readable = region:to_audioregion ():to_readable ()
	return { toneLevels (readable, 0), toneLevels (readable, 1) }
end

local function dB (x) return 20 * math.log (x, 10) end

set (band.on, 0)
local flat = bounce ()
set (band.on, 1)
set (band.gain, 0.6) -- +6 dB of -30..30

-- Each tone's change against the flat bounce, in dB: gains[channel][tone frequency].
local function measure ()
	local levels = bounce ()
	local gains = {}
	for c = 1, 2 do
		gains[c] = {}
		for t, f in ipairs (kTones) do gains[c][f] = dB (levels[c][t] / flat[c][t]) end
	end
	return gains
end

-- ---- Cases -------------------------------------------------------------------------------------------
local failures = 0
local function report (name, ok, gains)
	local line = string.format ("orvane-vst2 %s %-22s", ok and "ok  " or "FAIL", name)
	for c = 1, 2 do
		line = line .. (c == 1 and " L" or " R")
		for _, f in ipairs (kTones) do line = line .. string.format (" %7.2f", gains[c][f]) end
	end
	print (line)
	if not ok then failures = failures + 1 end
end

local function within (x, low, high) return x >= low and x <= high end
local function flatAt (g, f) return math.abs (g[f]) < 0.5 end

-- What each shape does to the left channel (placement Stereo, 1 kHz, Q 1, +6 dB), told apart from the rest.
local shapes = {
	{ "Bell", function (g) return within (g[1000], 5.95, 6.05) and g[250] < 1 and g[4000] < 1 end },
	{ "Low Shelf", function (g) return g[250] > 4.5 and flatAt (g, 4000) end },
	{ "High Shelf", function (g) return g[4000] > 4.5 and flatAt (g, 250) end },
	{ "Low Cut", function (g) return g[250] < -20 and flatAt (g, 4000) end },
	{ "High Cut", function (g) return g[4000] < -20 and flatAt (g, 250) end },
	{ "Notch", function (g) return g[1000] < -30 and g[250] > -1 and g[4000] > -1 end },
	{ "Band Pass", function (g) return within (g[1000], -1, 1) and g[250] < -6 and g[4000] < -6 end },
	{ "Tilt", function (g) return g[250] * g[4000] < 0 and math.abs (g[250]) > 2 and math.abs (g[4000]) > 2 end },
}
-- A cut's slope an octave past its corner: about 12, 24 or 48 dB down.
local slopes = {
	{ "12 dB/oct", -16, -9 },
	{ "24 dB/oct", -30, -20 },
	{ "48 dB/oct", -60, -40 },
}
-- Placements of the bell at 1 kHz, where its gain g is real: with the right input at half the left, mid
-- and side are 0.75 and 0.25 of the left, and each output is what the band leaves of them.
local g = 10 ^ (6 / 20)
local placements = {
	{ "Stereo", dB (g), dB (g) },
	{ "Mid", dB (0.75 * g + 0.25), dB ((0.75 * g - 0.25) / 0.5) },
	{ "Side", dB (0.75 + 0.25 * g), dB ((0.75 - 0.25 * g) / 0.5) },
	{ "Left", dB (g), 0 },
	{ "Right", 0, dB (g) },
}

local function checkSteps (name, index, expected)
	local values, count = stepValues (index)
	local ok = count == expected
	print (string.format ("orvane-vst2 %s %s: Ardour's control has %d steps, %g to %g", ok and "ok  " or "FAIL",
		name, count, values[0], values[count - 1]))
	if not ok then failures = failures + 1 end
	return values
end

local shapeValues = checkSteps ("Shape", band.shape, #shapes)
local slopeValues = checkSteps ("Slope", band.slope, #slopes)
local placementValues = checkSteps ("Stereo", band.stereo, #placements)

for k, shape in ipairs (shapes) do
	if shapeValues[k - 1] then
		set (band.shape, shapeValues[k - 1])
		local gains = measure ()
		report (shape[1], shape[2] (gains[1]), gains)
	end
end
for s, cut in ipairs ({ { "Low Cut", 3, 500 }, { "High Cut", 4, 2000 } }) do
	set (band.shape, shapeValues[cut[2]] or 0)
	for k, slope in ipairs (slopes) do
		if slopeValues[k - 1] then
			set (band.slope, slopeValues[k - 1])
			local gains = measure ()
			report (cut[1] .. " " .. slope[1], within (gains[1][cut[3]], slope[2], slope[3]), gains)
		end
	end
end
set (band.shape, shapeValues[0])
for k, placement in ipairs (placements) do
	if placementValues[k - 1] then
		set (band.stereo, placementValues[k - 1])
		local gains = measure ()
		local ok = math.abs (gains[1][1000] - placement[2]) < 0.05 and math.abs (gains[2][1000] - placement[3]) < 0.05
		report (placement[1], ok, gains)
	end
end

-- An automation lane holds the same values: Notch played from the lane while the control shows Bell.
set (band.stereo, placementValues[0])
local lane = orvane:to_automatable ():automation_control (
	Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, band.shape), false)
lane:alist ():add (Temporal.timepos_t (0), shapeValues[5], false, true)
lane:alist ():add (Temporal.timepos_t (kSettle + kWindow), shapeValues[5], false, true)
lane:set_automation_state (ARDOUR.AutoState.Play)
local gains = measure ()
report ("Notch from its lane", shapes[6][2] (gains[1]), gains)

print (string.format ("orvane-vst2 %d failures in %d bounces", failures, bounces))
close_session ()
