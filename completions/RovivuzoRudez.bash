# bash completion for RovivuzoRudez: its options, file paths after --create-wallet,
# folders after --model-cache, and nothing for the other values (least of all a
# recovery phrase).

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
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --model-cache)
      compopt -o filenames
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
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
