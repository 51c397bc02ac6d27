#!/bin/bash
# Plays a 4 s, 1 kHz, 0.5-amplitude stereo sine clip through a CLAP plug-in inside Qtractor
# (Debian 12 package `qtractor` 0.9.31), headless: Xvfb + a private JACK server with the dummy
# driver + an LD_PRELOAD stand-in for the ALSA sequencer (alsa_seq_stub.c beside this script;
# without it Qtractor refuses to start its engine on a kernel without /dev/snd/seq).
# Transport is rolled with jack_transport; Qtractor's Master outputs are captured with jack_rec.
# Prints "rms_l rms_r" of the steady part (1.0 s .. 3.5 s) of the capture; the dry input is 0.353553.
# usage: render.sh PLUGIN.clap [STATE_FILE] [INDEX]
#   STATE_FILE: raw bytes handed to the plug-in's clap.state load() at session load (as Qtractor
#               itself restores a saved session: <configs><config key="state"> = base64(qCompress(bytes)));
#               "-" or absent: no state. INDEX: plug-in index in the file's factory (default 0).
#   NOTE: <params> values in a .qtr are NOT applied by Qtractor 0.9.31 at load (observed: output
#   stayed at unity with <param index="0">0.5</param>), so state is the way to preset a plug-in.
#   PLUGIN.clap given as "none": no plug-in on the track (reference run).
# Needs: qtractor xvfb jackd2 sox gcc python3. Env KEEP=1 keeps the work folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
plug=$1 state=${2:--} index=${3:-0}
work=$(mktemp -d -t qtractor-clap.XXXXXX)
qpid= jpid= xpid=
cleanup() {
  # Qtractor ignores SIGTERM while a session is open (it would ask to save): SIGKILL it first,
  # then let jackd and Xvfb end cleanly (they remove their sockets), reaping each child.
  [[ -n $qpid ]] && { kill -9 "$qpid" 2>/dev/null; wait "$qpid" 2>/dev/null; }
  for p in $jpid $xpid; do
    kill "$p" 2>/dev/null
    for i in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null
  done
  rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* 2>/dev/null
  [[ -n ${KEEP:-} ]] || rm -rf "$work"
}
export JACK_DEFAULT_SERVER=qtrclap$$ JACK_NO_START_SERVER=1
trap cleanup EXIT
gcc -O2 -shared -fPIC -o "$work/libalsa_seq_stub.so" "$here/alsa_seq_stub.c" || exit 1
sox -n -r 48000 -b 32 -e float -c 2 "$work/sine.wav" synth 4 sine 1000 vol 0.5
plugxml=""
if [[ $plug != none ]]; then
  plug=$(realpath "$plug")
  cfg=""
  if [[ $state != - ]]; then
    b64=$(python3 -c 'import sys,struct,zlib,base64; d=open(sys.argv[1],"rb").read(); print(base64.b64encode(struct.pack(">I",len(d))+zlib.compress(d)).decode())' "$state")
    cfg="<configs><config key=\"state\">$b64</config></configs>"
  fi
  plugxml="<plugin type=\"CLAP\"><filename>$plug</filename><index>$index</index><preset></preset><activated>true</activated>$cfg</plugin>"
fi
cat >"$work/s.qtr" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="render">
 <properties><directory>$work</directory><description></description><sample-rate>48000</sample-rate>
  <tempo>120</tempo><ticks-per-beat>960</ticks-per-beat><beats-per-bar>4</beats-per-bar><beat-divisor>2</beat-divisor></properties>
 <state><loop-start>0</loop-start><loop-end>0</loop-end><punch-in>0</punch-in><punch-out>0</punch-out></state>
 <devices><audio-engine>
  <audio-control><transport-mode>duplex</transport-mode><timebase>false</timebase></audio-control>
  <audio-bus name="Master" mode="duplex"><monitor>false</monitor><channels>2</channels><auto-connect>false</auto-connect>
   <input-gain>1</input-gain><input-panning>0</input-panning><output-gain>1</output-gain><output-panning>0</output-panning></audio-bus>
 </audio-engine></devices>
 <tracks><track name="T" type="audio">
  <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
  <state><mute>false</mute><solo>false</solo><record>false</record><monitor>false</monitor><gain>1</gain><panning>0</panning></state>
  <view><height>96</height><background-color>#408040</background-color><foreground-color>#ffffff</foreground-color></view>
  <clips><clip name="sine"><properties><name>sine</name><start>0</start><offset>0</offset><length>192000</length><gain>1</gain>
   <panning>0</panning><fade-in type="Linear">0</fade-in><fade-out type="Linear">0</fade-out></properties>
   <audio-clip><filename>$work/sine.wav</filename><time-stretch>1</time-stretch><pitch-shift>1</pitch-shift>
    <wsola-time-stretch>false</wsola-time-stretch><wsola-quick-seek>false</wsola-quick-seek></audio-clip></clip></clips>
  <plugins>$plugxml</plugins>
 </track></tracks>
</session>
XML
mkdir -p "$work/home"
# A JACK server that died without deregistering keeps its slot in the machine's server registry, and
# after a few such deaths jackd refuses to start ("Too many servers already active"). With no jackd
# running at all, no slot is in use: start from an empty registry.
pgrep -x jackd >/dev/null || rm -f /dev/shm/jack-shm-registry
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xpid=$!
jackd -n "$JACK_DEFAULT_SERVER" -r -t 5000 -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
jpid=$!
for i in $(seq 50); do [[ -s $work/display ]] && jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
DISPLAY=:$(cat "$work/display") HOME=$work/home LD_PRELOAD=$work/libalsa_seq_stub.so \
  qtractor "$work/s.qtr" >"$work/qtractor.log" 2>&1 &
qpid=$!
ok=
for i in $(seq 60); do jack_lsp 2>/dev/null | grep -q '^Qtractor:Master/out_2$' && { ok=1; break; }; sleep 0.5; done
[[ -n $ok ]] || { echo "qtractor did not come up ($work)"; KEEP=1; exit 1; }
sleep 2 # let the session settle (plug-in instantiation, engine stabilise)
jack_rec -f "$work/rec.wav" -d 5 -b 32 Qtractor:Master/out_1 Qtractor:Master/out_2 >"$work/rec.log" 2>&1 &
rec=$!
sleep 0.3
(echo "locate 0"; echo play; sleep 0.2) | jack_transport >/dev/null 2>&1
wait $rec
(echo stop; sleep 0.2) | jack_transport >/dev/null 2>&1
[[ -n ${SHOT:-} ]] && DISPLAY=:$(cat "$work/display") xwd -root -silent | convert xwd:- "$SHOT"
l=$(sox "$work/rec.wav" -n remix 1 trim 1 2.5 stat 2>&1 | sed -n 's/RMS *amplitude: *//p')
r=$(sox "$work/rec.wav" -n remix 2 trim 1 2.5 stat 2>&1 | sed -n 's/RMS *amplitude: *//p')
echo "$l $r"
