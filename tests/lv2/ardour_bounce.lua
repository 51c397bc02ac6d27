-- Ardour, headless on its Dummy backend: a stereo track with a sine generator and Orvane.lv2 after it,
-- bounced through Orvane once flat and once with band 4 (a bell at 1 kHz) at +6 dB. Prints the difference;
-- with ZEL_ARDOUR_PRESET naming a preset's label, also the difference the preset makes.
-- Run by scripts/test-ardour: ardour7-lua ardour_bounce.lua, with ZEL_ARDOUR_SESSION naming a new folder.
local session, track, rate = dofile("tests/ardour/session.lua")("orvane", "Sine")
local sine = ARDOUR.LuaAPI.new_luaproc(session, "SinGen") -- 1 kHz at -18 dB
local orvane = ARDOUR.LuaAPI.new_plugin(session, "urn:tessaly:orvane", ARDOUR.PluginType.LV2, "")
assert(not sine:isnil(), "no SinGen")
assert(not orvane:isnil(), "Orvane.lv2 not found on LV2_PATH")
assert(track:add_processor_by_index(sine, 0, nil, true) == 0, "could not add SinGen")
assert(track:add_processor_by_index(orvane, 1, nil, true) == 0, "could not add Orvane")

-- Control 40 is b4_gain: the output gain, then bands of twelve, the gain fourth in its band.
local b4_gain = 40
local plugin = orvane:to_insert():plugin(0)
assert(plugin:parameter_label(plugin:nth_parameter(b4_gain, true)) == "4 Gain", "control 40 is not 4 Gain")

local itt = ARDOUR.InterThreadInfo()
local function bounce(name, seconds)
	local region = track:bounce_range(0, seconds * rate, itt, orvane, true, name, false)
	assert(not region:isnil(), "bounce failed")
	return region:to_audioregion()
end

-- The generator glides to its level over its first seconds; the first bounce lets it arrive.
bounce("settle", 30)
local flat = bounce("flat", 5)
ARDOUR.LuaAPI.set_processor_param(orvane, b4_gain, 6)
local bell = bounce("bell", 5)
print(string.format("orvane-bounce rms %.4f dB peak %.4f dB",
	20 * math.log(bell:rms(nil) / flat:rms(nil), 10),
	20 * math.log(bell:maximum_amplitude(nil) / flat:maximum_amplitude(nil), 10)))

-- A preset bundle on LV2_PATH (written by zel), chosen by its label as Ardour's preset menu does.
local label = os.getenv("ZEL_ARDOUR_PRESET")
if label and label ~= "" then
	local preset = plugin:preset_by_label(label)
	assert(preset, "Ardour lists no preset \"" .. label .. "\"")
	assert(plugin:load_preset(preset), "Ardour could not load the preset \"" .. label .. "\"")
	local loaded = bounce("preset", 5)
	print(string.format("orvane-preset rms %.4f dB", 20 * math.log(loaded:rms(nil) / flat:rms(nil), 10)))
end
close_session()
