// Completion scripts for bash, zsh, fish and PowerShell. Each asks the program itself through
// `__complete` and reads the candidates and the ":N" directive line.
#include <ostream>
#include <string>

#include "cli/command.hpp"
#include "cli/completion.hpp"

namespace cli {
namespace {

// Fills four shell script templates with a program's name and writes them out. When the user asks
// for completions, a script runs the program with the words up to the cursor, discards its error
// output and takes the number after the last ":" as a bit mask; a missing or malformed number
// becomes 1, which ends without candidates. In this bash version 2 drops the trailing space, 4
// turns off the file name fallback, 8 treats candidates as file extensions, 16 lists directories
// and 32 keeps the order. The Gen functions differ only in the template they pass to write.
constexpr const char* kBash = R"SCRIPT(# bash completion for @PROG@ -*- shell-script -*-
# Load with: source <(@PROG@ completion bash)

__@FN@_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words=()
    read -r -a words <<< "$line"
    if [[ -z $line || $line == *[[:space:]] ]]; then
        words+=("")
    fi
    (( ${#words[@]} >= 2 )) || return 0
    local out
    out=$("${words[0]}" @REQ@ "${words[@]:1}" 2>/dev/null)
    local directive=${out##*:}
    [[ $directive =~ ^[0-9]+$ ]] || directive=1
    out=${out%:*}
    (( directive & 1 )) && return 0

    # A value typed as --flag=value: compare the value part; add the flag part back when the
    # shell did not split the word at "=".
    local typed=${words[${#words[@]}-1]} match prefix=""
    match=$typed
    if [[ $typed == -*=* ]]; then
        match=${typed#*=}
        [[ $cur == "$typed" ]] && prefix=${typed%%=*}=
    fi

    local -a replies=()
    local c
    while IFS= read -r c; do
        c=${c%%$'\t'*}
        [[ -n $c && $c == "$match"* ]] && replies+=("$prefix$c")
    done <<< "$out"

    if (( directive & 8 )); then
        local ext
        compopt -o filenames 2>/dev/null
        replies=()
        while IFS= read -r ext; do
            [[ -n $ext ]] || continue
            while IFS= read -r c; do replies+=("$c"); done < <(compgen -f -X "!*.$ext" -- "$match")
        done <<< "$out"
        while IFS= read -r c; do replies+=("$c"); done < <(compgen -d -- "$match")
    elif (( directive & 16 )); then
        compopt -o filenames 2>/dev/null
        replies=()
        while IFS= read -r c; do replies+=("$c"); done < <(compgen -d -- "$match")
    fi
    (( directive & 2 )) && compopt -o nospace 2>/dev/null
    (( directive & 4 )) && compopt +o default 2>/dev/null
    (( directive & 32 )) && compopt -o nosort 2>/dev/null
    COMPREPLY=("${replies[@]}")
    return 0
}

complete -o default -F __@FN@_complete @PROG@
)SCRIPT";

// Colons in candidates are escaped because _describe splits name and description at the first
// plain one: "a:b" with description "text" becomes "a\:b:text". compset moves a typed "--flag="
// out of the word, so only the value is matched. The closing test tells an autoloaded file, which
// must run the function at once, from a sourced one, which registers it with compdef. The SCRIPT
// delimiter is required because the text contains a parenthesis followed by a quote, which would
// end a plain raw string.
constexpr const char* kZsh = R"SCRIPT(#compdef @PROG@
# zsh completion for @PROG@
# Load with: source <(@PROG@ completion zsh)

_@FN@() {
  local out directive c typed prefix=""
  local -a described exts
  out=$("${words[1]}" @REQ@ "${(@)words[2,CURRENT]}" 2>/dev/null)
  directive=${out##*:}
  [[ $directive == <-> ]] || directive=1
  out=${out%:*}
  (( directive & 1 )) && return 1

  typed=${words[CURRENT]}
  if [[ $typed == -*=* ]]; then
    compset -P '*='
  fi
  for c in ${(f)out}; do
    [[ -n $c ]] || continue
    if [[ $c == *$'\t'* ]]; then
      described+=("${${c%%$'\t'*}//:/\\:}:${c#*$'\t'}")
    else
      described+=("${c//:/\\:}")
    fi
  done

  if (( directive & 8 )); then
    for c in ${(f)out}; do [[ -n $c ]] && exts+=("${c%%$'\t'*}"); done
    _files -g "*.(${(j:|:)exts})"
    return
  fi
  if (( directive & 16 )); then
    _files -/
    return
  fi
  if (( ${#described} == 0 )); then
    (( directive & 4 )) && return 1
    _files
    return
  fi
  local -a opts
  (( directive & 2 )) && opts+=(-S '')
  if (( directive & 32 )); then
    _describe -V -t completions '@PROG@' described "${opts[@]}"
  else
    _describe -t completions '@PROG@' described "${opts[@]}"
  fi
}

if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then
  _@FN@ "$@"
else
  compdef _@FN@ @PROG@
fi
)SCRIPT";

// "$current" is quoted so that an empty word still reaches the program as an argument. The last
// output line is removed from the list once it is read as the directive. Fish matches whole
// tokens, so for "--output=js" the part "--output=" is put back before each candidate.
// Registration first erases earlier completions and turns file completion off with -f, which is
// why the function itself calls __fish_complete_path when nothing was shown and bit 4 is clear.
constexpr const char* kFish = R"SCRIPT(# fish completion for @PROG@
# Load with: @PROG@ completion fish | source

function __@FN@_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    set -e tokens[1]
    set -l out ($program @REQ@ $tokens "$current" 2>/dev/null)
    set -l directive 1
    if test (count $out) -gt 0
        set directive (string replace -r '^:' '' -- $out[-1])
        set -e out[-1]
    end
    string match -qr '^[0-9]+$' -- $directive; or set directive 1
    if test (math "bitand($directive, 1)") -ne 0
        return
    end
    if test (math "bitand($directive, 8)") -ne 0
        for ext in $out
            __fish_complete_suffix .(string split -m1 \t -- $ext)[1]
        end
        return
    end
    if test (math "bitand($directive, 16)") -ne 0
        __fish_complete_directories $current
        return
    end
    set -l prefix ''
    if string match -qr -- '^-[^=]*=' $current
        set prefix (string replace -r -- '=.*' '=' $current)
    end
    set -l shown 0
    for c in $out
        test -n "$c"; or continue
        printf '%s%s\n' $prefix $c
        set shown 1
    end
    if test $shown -eq 0; and test (math "bitand($directive, 4)") -eq 0
        __fish_complete_path $current
    end
end

complete -c @PROG@ -e
complete -c @PROG@ -f -a '(__@FN@_complete)'
)SCRIPT";

// The line is cut at the cursor, and since the split drops empty words, one is added back after a
// trailing blank. For "--output=js" and candidate "json" the inserted text is "--output=json" plus
// a space, unless bit 2 is set, while the menu shows only "json". Returning an empty string under
// bit 4 keeps PowerShell from falling back to file names, which it does when a completer returns
// nothing.
constexpr const char* kPowerShell = R"SCRIPT(# powershell completion for @PROG@
# Load with: @PROG@ completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    $line = $CommandAst.Extent.ToString()
    $offset = $CursorPosition - $CommandAst.Extent.StartOffset
    if ($offset -lt $line.Length) { $line = $line.Substring(0, $offset) }
    $words = @($line -split '\s+' | Where-Object { $_ -ne '' })
    if ($words.Count -eq 0) { return }
    $program = $words[0]
    $rest = @()
    if ($words.Count -gt 1) { $rest = @($words[1..($words.Count - 1)]) }
    if ($line -match '\s$') {
        # An empty word reaches native programs only as "" before PowerShell 7.3.
        if ($PSVersionTable.PSVersion -ge [version]'7.3' -and $PSNativeCommandArgumentPassing -ne 'Legacy') {
            $rest += ''
        } else {
            $rest += '""'
        }
    }

    $out = @(& $program @REQ@ @rest 2>$null)
    $directive = 1
    if ($out.Count -gt 0 -and $out[-1] -match '^:(\d+)$') {
        $directive = [int]$Matches[1]
        $out = @($out | Select-Object -SkipLast 1)
    }
    if (($directive -band 1) -ne 0) { return }

    $prefix = ''
    if ($WordToComplete -match '^(-[^=]*=)') { $prefix = $Matches[1] }
    $results = @()
    foreach ($c in $out) {
        if (-not $c) { continue }
        $parts = $c -split "`t", 2
        $name = $parts[0]
        $desc = $name
        if ($parts.Count -gt 1 -and $parts[1]) { $desc = $parts[1] }
        $text = $prefix + $name
        if ($text.StartsWith($WordToComplete)) {
            if (($directive -band 2) -eq 0) { $text = $text + ' ' }
            $results += [System.Management.Automation.CompletionResult]::new($text, $name, 'ParameterValue', $desc)
        }
    }
    if ($results.Count -eq 0 -and ($directive -band 4) -ne 0) { return '' }
    $results
}
)SCRIPT";

// The result is embedded in shell function names, so "my-app.v2" becomes "my_app_v2". It works
// byte by byte: a UTF-8 letter of two bytes turns into two underscores.
std::string functionName(const std::string& program) {
  std::string out;
  for (char c : program) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += ok ? c : '_';
  }
  return out;
}

void write(const char* text, const Command& root, std::ostream& out, bool withDescriptions) {
  // Uses Name() and not DisplayName(), so a display-name annotation does not change the command
  // the script is registered for.
  std::string program = root.Name();
  std::string script = text;
  const std::pair<std::string, std::string> replacements[] = {
      {"@PROG@", program},
      {"@FN@", functionName(program)},
      {"@REQ@", std::string(withDescriptions ? kCompleteCmd : kCompleteNoDescCmd)},
  };
  for (const auto& [from, to] : replacements) {
    // The search resumes after the inserted text, so a name that contained the same placeholder
    // could not make the loop run forever.
    for (std::size_t at = script.find(from); at != std::string::npos;
         at = script.find(from, at + to.size())) {
      script.replace(at, from.size(), to);
    }
  }
  out << script;
}

}  // namespace

// The four generators share one signature so that the shell table and scriptRun can hold them as
// plain function pointers.
void GenBashCompletion(const Command& root, std::ostream& out, bool withDescriptions) {
  write(kBash, root, out, withDescriptions);
}
void GenZshCompletion(const Command& root, std::ostream& out, bool withDescriptions) {
  write(kZsh, root, out, withDescriptions);
}
void GenFishCompletion(const Command& root, std::ostream& out, bool withDescriptions) {
  write(kFish, root, out, withDescriptions);
}
void GenPowerShellCompletion(const Command& root, std::ostream& out, bool withDescriptions) {
  write(kPowerShell, root, out, withDescriptions);
}

}  // namespace cli
