#!/usr/bin/env bash
# The folders' include rules: a lower folder never includes a higher one, and
# link/ and store/ sit side by side without including each other. Widgets
# shared by several programs come from platform/, not from another program.
set -uo pipefail
src=${1:?usage: layers_test.sh SOURCE_DIR}
cd "$src" || exit 2

failed=0
# forbid FOLDER PATTERN WHY: no source file in FOLDER includes a header matching PATTERN.
forbid() {
    local folder=$1 pattern=$2 why=$3 hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^#include \"$pattern" "$folder" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$folder: $why"
        echo "$hits" | sed 's/^/  /'
        failed=1
    fi
}

programs='console|mission|config|service|terminal|flightlog|voicebinder|tracecaster|boardsim|apps|tools'
forbid base "(link|store|platform|$programs)/" "base/ is below every other folder"
forbid link "(store|platform|$programs)/" "link/ includes only base/"
forbid store "(link|platform|$programs)/" "store/ includes only base/"
forbid platform "($programs)/" "platform/ serves the program folders and includes none of them"
for folder in mission config service terminal flightlog voicebinder tracecaster boardsim tools apps; do
    forbid "$folder" "console/widget_helpers\.h" "shared widget helpers are platform/widget_helpers.h"
done

[ $failed -eq 0 ] && echo "layers: every include rule holds"
exit $failed
