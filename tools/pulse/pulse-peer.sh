#!/bin/sh
# Starts a private user-mode PulseAudio for the audio peer tests and stays in the foreground
# as that server (exec), so the caller stops it by its process id.
#
#   pulse-peer.sh <work folder>
#
# The folder receives: runtime/ (the server's runtime folder, socket "native"), home/ with an
# .asoundrc that points ALSA's "default" and "pulse" devices at this server, and peer.pa.
# A null sink "strevix_sink" (whose monitor is a loopback source) is the default sink.
set -eu
dir=${1:?usage: pulse-peer.sh <work folder>}
mkdir -p "$dir/runtime" "$dir/home" "$dir/state"
chmod 700 "$dir" "$dir/runtime" "$dir/home" "$dir/state"
socket="$dir/runtime/native"

cat > "$dir/peer.pa" <<PA
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=strevix_sink rate=48000 channels=2 sink_properties=device.description=StrevixNullSink
set-default-sink strevix_sink
set-default-source strevix_sink.monitor
PA

cat > "$dir/home/.asoundrc" <<ASOUND
pcm.!default { type pulse server "unix:$socket" }
ctl.!default { type pulse server "unix:$socket" }
pcm.pulse { type pulse server "unix:$socket" }
ctl.pulse { type pulse server "unix:$socket" }
ASOUND

export HOME="$dir/home"
export XDG_RUNTIME_DIR="$dir/runtime"
export PULSE_RUNTIME_PATH="$dir/runtime"
export PULSE_STATE_PATH="$dir/state"
# No bus of the user's: a sound server of the user's own session holds the bus name this one
# would take, and a second server on that bus gives up. An address where nothing listens leaves
# this one without a bus, which the tests never use.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/no-bus"
unset DISPLAY
exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit=no \
     --log-target=stderr --log-level=error -F "$dir/peer.pa"
