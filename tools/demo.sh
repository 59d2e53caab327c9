#!/usr/bin/env bash
# Shows the plugin's help until the lookups are wired end to end.
set -euo pipefail
bin="$1"
"$bin" --help
