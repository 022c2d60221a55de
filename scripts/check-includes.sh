#!/usr/bin/env bash
# The program's own folders include only the program's headers, the platform's public set and
# the C++ standard library: never a platform-internal header, a driver's or host-side header, or
# a host library's (SDL, X11, FreeType...). Prints each offending line and fails if there is one.
#
# Usage: check-includes.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

program_folders=(shell engine settings resources)
# What the program may include from the platform: the API, the framework, run-time, assertion,
# resources, the batch of profile writes, and text made safe for a terminal. Everything else under platform/ is for the
# platform, its drivers, tests and tools.
public_platform='platform/(winapi|owl|runtime|assert|resource|profile_batch|safe_text)\.h'
own='(shell|engine|settings|resources)/[A-Za-z0-9_/]+\.h'
# Standard library headers are bare names (<cstdint>, <vector>), and the compiler's own SIMD
# headers (<immintrin.h>) are allowed; never <SDL.h>, <X11/Xlib.h> or <ft2build.h>.
standard='([a-z_]+|[a-z0-9]*intrin\.h)'

bad=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  number=${rest%%:*}
  text=${rest#*:}
  if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    name=${BASH_REMATCH[1]}
    [[ $name =~ ^($public_platform|$own)$ ]] && continue
  elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
    name=${BASH_REMATCH[1]}
    [[ $name =~ ^$standard$ ]] && continue
  else
    name=$text  # an include the rules cannot read is an error too
  fi
  echo "$file:$number: the program may not include $name" >&2
  bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "${program_folders[@]}" --include='*.h' --include='*.cpp')

if [ "$bad" = 0 ]; then
  echo "includes: the program's folders use only their own headers, the platform's public set and the standard library"
fi
exit "$bad"
