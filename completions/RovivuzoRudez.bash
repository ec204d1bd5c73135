# bash completion for RovivuzoRudez: its options, file paths after --create-wallet,
# folders after --model-cache, and nothing for the other values (least of all a
# recovery phrase).

# Sets COMPREPLY to the paths that begin with $2 (files and folders for -f, folders
# for -d), each one candidate whatever its name holds: compgen writes one candidate
# per line, so it would split a name holding a newline. As with compgen, hidden
# names are offered, and a leading "~/" or "~user/" is looked up and kept as typed.
_RovivuzoRudez_paths() {
  local kind=$1 prefix=$2 typed= looked_up= path tilde='^(~[A-Za-z0-9._-]*)(/.*)$'
  if [[ $prefix =~ $tilde ]]; then
    typed=${BASH_REMATCH[1]} prefix=${BASH_REMATCH[2]}
    eval "looked_up=$typed"  # only a tilde and user-name characters reach eval
    [[ $looked_up == "~"* ]] && return  # no such user
  fi
  local switched_on=() switched_off=()
  shopt -q nullglob || switched_on+=(nullglob)
  shopt -q dotglob || switched_on+=(dotglob)
  shopt -q failglob && switched_off+=(failglob)
  ((${#switched_on[@]})) && shopt -s "${switched_on[@]}"
  ((${#switched_off[@]})) && shopt -u "${switched_off[@]}"
  for path in "$looked_up$prefix"*; do
    [[ $kind == -d && ! -d $path ]] && continue
    COMPREPLY+=("$typed${path#"$looked_up"}")
  done
  ((${#switched_on[@]})) && shopt -u "${switched_on[@]}"
  ((${#switched_off[@]})) && shopt -s "${switched_off[@]}"
  return 0
}

_RovivuzoRudez() {
  local cur=${COMP_WORDS[COMP_CWORD]} option=
  # --option=value arrives as three words, "=" being a word break: --option = value.
  if ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]] && ((COMP_CWORD >= 1)); then
    option=${COMP_WORDS[COMP_CWORD - 1]} cur=
  elif ((COMP_CWORD >= 1)); then
    option=${COMP_WORDS[COMP_CWORD - 1]}
  fi

  COMPREPLY=()
  case $option in
    --create-wallet)
      compopt -o filenames
      _RovivuzoRudez_paths -f "$cur"
      return ;;
    --model-cache)
      compopt -o filenames
      _RovivuzoRudez_paths -d "$cur"
      return ;;
    --hf-repo | --hf-model-name | --phrase | --drop-code | --drop-wallet)
      return ;;
  esac

  # Each option may be given once: offer only those not on the line yet.
  local candidates=() word given
  for word in --hf-repo --hf-model-name --model-cache --phrase --create-wallet --drop-code \
              --drop-wallet -h --help -V --version; do
    for given in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
      [[ $given == "$word" ]] && continue 2
    done
    candidates+=("$word")
  done
  mapfile -t COMPREPLY < <(compgen -W "${candidates[*]}" -- "$cur")
}
complete -F _RovivuzoRudez RovivuzoRudez
