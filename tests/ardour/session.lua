-- What the Ardour tests start from: the Dummy backend, a new session in the folder ZEL_ARDOUR_SESSION names,
-- and one stereo audio track. Loaded with dofile from the repository's root; returns a function of the
-- session's and the track's names that answers the session, the track and the sample rate.
return function (name, trackName)
	local rate = 48000
	local folder = os.getenv ("ZEL_ARDOUR_SESSION")
	assert (folder, "ZEL_ARDOUR_SESSION names the session folder")
	assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend: is hide-dummy-backend off?")
	local session = create_session (folder, name, rate)
	assert (session, "could not create the session")
	local track = session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front ()
	assert (track:n_outputs ():n_audio () == 2, "the track is not stereo")
	return session, track, rate
end
