#!/usr/bin/env bash
# Includes point down only: a file under src/<folder>/ may include its own
# folder and the folders listed for it below, nothing above; tests, benchmarks
# and fuzz targets may also include the test support (testing/) and the real
# terminal host (host/). A folder that
# is not listed fails the check, so every new folder is given its place.
set -u
src=${1:?usage: include_layers_test.sh SRC_DIR}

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

status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  if [[ ! -v below[$folder] ]]; then
    echo "$rel: folder '$folder' has no place in the layer order (tests/include_layers_test.sh)"
    status=1
    continue
  fi
  # Tests, benchmarks and fuzz targets may also use the test support and
  # the real terminal host.
  test_unit=0
  [[ $rel =~ _(test|bench|fuzz)\.cpp$|_test_support\.h$ ]] && test_unit=1
  while IFS= read -r target; do
    to=${target%%/*}
    [[ $to == "$target" || $to == "$folder" ]] && continue
    [[ ($to == testing || $to == host) && $test_unit == 1 ]] && continue
    if [[ " ${below[$folder]} " != *" $to "* ]]; then
      echo "$rel includes \"$target\": $to is not below $folder"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \))
exit $status
