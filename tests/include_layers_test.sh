#!/usr/bin/env bash
# Includes point down only: a file under src/<folder>/ may include its own
# folder and the folders listed for it below, nothing above. A folder that is
# not listed fails the check, so every new folder is given its place.
set -u
src=${1:?usage: include_layers_test.sh SRC_DIR}

declare -A below=(
  [platform]=""
  [fileops]="platform"
  [terminal]="platform"
  [core]=""
  # brand still takes the settings record; it goes once the brand code
  # takes a key of its own.
  [brand]="platform fileops core"
  [catalogue]="platform fileops brand terminal core"
  [dialogs]="platform fileops terminal core"
  [browser]="platform fileops brand terminal core catalogue dialogs"
  [sysinfo]="platform fileops brand terminal core catalogue dialogs browser"
  [shell]="platform fileops brand terminal core catalogue dialogs browser sysinfo"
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
  while IFS= read -r target; do
    to=${target%%/*}
    [[ $to == "$target" || $to == "$folder" ]] && continue
    if [[ " ${below[$folder]} " != *" $to "* ]]; then
      echo "$rel includes \"$target\": $to is not below $folder"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \))
exit $status
