#!/usr/bin/env bash
# Runs install-plugins into a scratch folder: the first folder of VST_PATH, LV2_PATH and CLAP_PATH, or
# ~/.vst, ~/.lv2 and ~/.clap when they are not set; the installed libraries are the shipped ones, stripped
# and under 3 MB.
# Usage: install_test.sh <scripts/install-plugins> <build folder>
set -euo pipefail
script=$1 build=$2
shipped=$build/shipped
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zel-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install_plugins: $*" >&2; exit 1; }

# The libraries that must arrive in the VST 2, LV2 and CLAP folders given, as <installed>=<shipped file>.
check_installed() {
  local vst=$1 lv2=$2 clap=$3
  local pairs=("$vst/orvane.so=$shipped/orvane.so" "$lv2/Orvane.lv2/orvane.so=$shipped/lv2/Orvane.lv2/orvane.so"
               "$clap/orvane.clap=$shipped/orvane.clap")
  for pair in "${pairs[@]}"; do
    local installed=${pair%%=*} built=${pair#*=}
    [[ -f $installed ]] || fail "$installed is missing"
    cmp -s "$installed" "$built" || fail "$installed is not $built"
    if readelf --wide --section-headers "$installed" | grep -Eq ' \.(debug_[a-z]+|symtab) '; then
      fail "$installed carries debug information or a symbol table"
    fi
    local size
    size=$(stat -c %s "$installed")
    ((size < 3 * 1024 * 1024)) || fail "$installed is $size bytes, not under 3 MB"
  done
  for turtle in manifest.ttl orvane.ttl; do
    [[ -f $lv2/Orvane.lv2/$turtle ]] || fail "$lv2/Orvane.lv2/$turtle is missing"
  done
}

# Search paths of two folders each: the first one gets the files, nothing else is created.
mkdir -p "$scratch/home"
HOME=$scratch/home VST_PATH=$scratch/vst1:$scratch/vst2 LV2_PATH=$scratch/lv2a:$scratch/lv2b \
  CLAP_PATH=$scratch/clap1:$scratch/clap2 bash "$script" "$build" >/dev/null
check_installed "$scratch/vst1" "$scratch/lv2a" "$scratch/clap1"
for absent in "$scratch/vst2" "$scratch/lv2b" "$scratch/clap2" "$scratch/vst1:$scratch/vst2" "$scratch/home/.vst" \
              "$scratch/home/.lv2" "$scratch/home/.clap"; do
  [[ ! -e $absent ]] || fail "$absent was created"
done

# Neither set: the home folder's .vst and .lv2.
HOME=$scratch/home env -u VST_PATH -u LV2_PATH -u CLAP_PATH bash "$script" "$build" >/dev/null
check_installed "$scratch/home/.vst" "$scratch/home/.lv2" "$scratch/home/.clap"
echo "install_plugins: the first folders of the search paths, else ~/.vst, ~/.lv2, ~/.clap; stripped, under 3 MB"
