#!/bin/bash
# Runs a test program against a private PulseAudio with a null sink "qelt_test", so
# that sound tests hear what the program plays (through the sink's monitor) without a
# sound card, and a microphone "qelt_mic" that hears what is played into the sink (Qt
# offers no monitor as an input, so the monitor is remapped into a source). Ends only the PulseAudio it started, by PID. Exits 77 (skipped) where
# the machine cannot run one.
#   scripts/audio-sink-test.sh <program> [arguments...]
set -u
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null || ! command -v parec >/dev/null; then
  echo "audio-sink-test: pulseaudio, pactl or parec is missing; skipped" >&2
  exit 77
fi
folder="$(mktemp -d /tmp/qelt-audio.XXXXXX)"
chmod 700 "$folder"
pid=""
finish() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$folder"
}
trap finish EXIT
export PULSE_RUNTIME_PATH="$folder/pulse" PULSE_STATE_PATH="$folder/state" PULSE_SERVER="unix:$folder/pulse/native"
mkdir -m 700 -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
pulseaudio --daemonize=no -n --exit-idle-time=-1 --disable-shm=yes \
  -L "module-native-protocol-unix socket=$folder/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=qelt_test rate=48000" -L module-always-sink \
  -L "module-remap-source master=qelt_test.monitor source_name=qelt_mic" \
  >"$folder/pulse.log" 2>&1 &
pid=$!
for _ in $(seq 1 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "audio-sink-test: the private PulseAudio did not answer; skipped" >&2
  sed -n 1,20p "$folder/pulse.log" >&2
  exit 77
fi
pactl set-default-sink qelt_test >/dev/null 2>&1
pactl set-default-source qelt_mic >/dev/null 2>&1
export QELT_AUDIO_SINK=qelt_test QELT_AUDIO_SOURCE=qelt_mic
"$@"
