#!/usr/bin/env bash
# Includes point down only: a file under src/<folder>/ may include its own
# folder and the folders listed for it below, nothing above; a folder's unit
# tests (*_test.cpp) may also include the test support (testing/) and the
# real terminal host (host/). A folder that is not listed fails the check,
# so every new folder is given its place. Benchmarks (bench/) and fuzz
# targets (fuzz/) sit outside the layers: they may include any folder of
# src/, and nothing in src/ includes them.
set -u
top=${1:?usage: include_layers_test.sh SOURCE_DIR}
src=$top/src

declare -A below=(
  [dos]=""
  [machine]=""
  [host]="machine"
  [fileops]="dos"
  [console]="machine"
  [core]=""
  [brand]="dos fileops"
  [catalogue]="dos fileops brand"
  [dialogs]="dos machine fileops console catalogue"
  [browser]="dos machine fileops brand console core catalogue dialogs"
  [sysinfo]="dos machine fileops brand console core catalogue dialogs browser"
  [shell]="dos machine host fileops brand console core catalogue dialogs browser sysinfo qvbrand"
  # The batch brand tool: brand code, file operations, DOS services, the
  # code page table.
  [qvbrand]="dos machine fileops brand core"
  # Test support sits above everything: the hosts and runners tests use.
  [testing]="dos machine host fileops brand console core catalogue dialogs browser sysinfo shell qvbrand"
)

# The quoted includes of a file.
includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  if [[ ! -v below[$folder] ]]; then
    echo "src/$rel: folder '$folder' has no place in the layer order (tests/include_layers_test.sh)"
    status=1
    continue
  fi
  if [[ $rel =~ _(bench|fuzz)\.cpp$ ]]; then
    echo "src/$rel: benchmarks and fuzz targets live in bench/ and fuzz/, not in src/"
    status=1
    continue
  fi
  # A unit's tests may also use the test support and the real terminal host.
  test_unit=0
  [[ $rel =~ _test\.cpp$|_test_support\.h$ ]] && test_unit=1
  while IFS= read -r target; do
    to=${target%%/*}
    [[ $to == "$target" || $to == "$folder" ]] && continue
    [[ ($to == testing || $to == host) && $test_unit == 1 ]] && continue
    if [[ " ${below[$folder]} " != *" $to "* ]]; then
      echo "src/$rel includes \"$target\": $to is not below $folder"
      status=1
    fi
  done < <(includes "$file")
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \))

# Benchmarks and fuzz targets: any folder of src/, or their own.
for outside in bench fuzz; do
  [[ -d $top/$outside ]] || continue
  while IFS= read -r file; do
    rel=${file#"$top"/}
    while IFS= read -r target; do
      to=${target%%/*}
      [[ $to == "$target" || $to == "$outside" || -v below[$to] ]] && continue
      echo "$rel includes \"$target\": $to is not a folder of src/"
      status=1
    done < <(includes "$file")
  done < <(find "$top/$outside" -type f \( -name '*.h' -o -name '*.cpp' \))
done
exit $status
