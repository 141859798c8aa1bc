# shellcheck shell=bash
# Sourced by the packing scripts here: reads their "--name VALUE" options into
# shell variables named after them, dashes as underscores (--linux-server
# sets linux_server).
#   read_options SCRIPT "NAME..." ARGUMENT...
# Any other argument ends the script with status 2, naming SCRIPT. When the
# names include "--", the options end at a "--" argument and the arguments
# after it are left in the array `operands`.
read_options() {
  local options_script=$1 options_name
  local -a options_names
  read -r -a options_names <<<"$2"
  shift 2
  operands=()
  while [ $# -gt 0 ]; do
    # The empty name last matches no option: the argument is unknown.
    for options_name in "${options_names[@]}" ""; do
      if [ "$options_name" = -- ] && [ "$1" = -- ]; then
        shift
        # shellcheck disable=SC2034 # read by the script
        operands=("$@")
        return
      fi
      if [ "$options_name" != -- ] && [ "$1" = "--$options_name" ]; then break; fi
    done
    if [ -z "$options_name" ]; then
      echo "$options_script: unknown argument $1" >&2
      exit 2
    fi
    printf -v "${options_name//-/_}" '%s' "$2"
    shift 2
  done
}
