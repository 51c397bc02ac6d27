ardour {
	["type"]    = "dsp",
	name        = "Orvane Test Tones",
	category    = "Instrument",
	license     = "MIT",
	author      = "Orvane tests",
	description = [[Five steady tones (250 Hz to 4 kHz, octaves apart) on the left, the same at half the level on the right]]
}

-- Whole frequencies, so that every tone fills whole cycles of a one-second analysis window.
local kTones = { 250, 500, 1000, 2000, 4000 }
local kAmplitude = 0.05
local kRightScale = 0.5

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = 2 } }
end

local rate = 48000
local n = 0 -- samples since the start, so that each phase is worked out exactly from whole numbers

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local left, right = {}, {}
	for s = 1, n_samples do
		local x = 0
		for _, f in ipairs (kTones) do
			x = x + kAmplitude * math.sin (2 * math.pi * ((n * f) % rate) / rate)
		end
		left[s] = x
		right[s] = kRightScale * x
		n = n + 1
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
