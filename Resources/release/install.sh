#!/bin/sh
# Installs Pennock Dravel from this folder (the unpacked release).
#
#   ./install.sh               for you: ~/.vst3, ~/.lv2, ~/.local/bin and the
#                              desktop menu in ~/.local/share
#   sudo ./install.sh --system for everyone: /usr/local/lib/vst3, /usr/local/lib/lv2,
#                              /usr/local/bin and /usr/local/share
#   ./install.sh --uninstall   removes what an earlier run installed (add --system
#                              for a system-wide installation)
#
# Running it again upgrades in place. Nothing is left half-installed: every part is
# copied beside its place first and only then put in place; if anything fails, the
# earlier installation is restored. DESTDIR, when set, is put in front of every
# system path (for packagers).
set -eu

product="Pennock Dravel"
here=$(cd "$(dirname "$0")" && pwd)
scope=user
action=install

for arg in "$@"; do
    case "$arg" in
        --system) scope=system ;;
        --uninstall) action=uninstall ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option \"$arg\" (use --system, --uninstall or --help)" >&2; exit 2 ;;
    esac
done

if [ "$scope" = system ]; then
    root="${DESTDIR:-}"
    vst3="$root/usr/local/lib/vst3"
    lv2="$root/usr/local/lib/lv2"
    bin="$root/usr/local/bin"
    share="$root/usr/local/share"
else
    if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
        echo "install.sh: HOME is not set to a folder, so there is nowhere to install for you" >&2
        exit 2
    fi
    vst3="$HOME/.vst3"
    lv2="$HOME/.lv2"
    bin="$HOME/.local/bin"
    share="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
record="$share/pennock-dravel/installed.txt"

# Lists below are one path a line, so that paths may hold spaces.
nl='
'
IFS=$nl

# What goes where: "source|destination", one a line.
parts() {
    echo "PennockDravel.vst3|$vst3/PennockDravel.vst3"
    echo "PennockDravel.lv2|$lv2/PennockDravel.lv2"
    echo "pennock-dravel|$bin/pennock-dravel"
    echo "pennock-dravel.desktop|$share/applications/pennock-dravel.desktop"
    echo "pennock-dravel.png|$share/icons/hicolor/256x256/apps/pennock-dravel.png"
}

say() { echo "install.sh: $*"; }
refuse() { echo "install.sh: $*" >&2; exit 2; }

# The first existing folder at or above a path, and whether we may write there.
writable_base() {
    p="$1"
    while [ ! -e "$p" ]; do p=$(dirname "$p"); done
    [ -d "$p" ] && [ -w "$p" ]
}

check_writable() {
    for dir in "$@"; do
        if ! writable_base "$dir"; then
            if [ "$scope" = system ]; then
                refuse "cannot write to $dir. Run it as root (sudo ./install.sh --system), or install for yourself without --system. Nothing was changed."
            fi
            refuse "cannot write to $dir. Check the folder's owner and permissions. Nothing was changed."
        fi
    done
}

uninstall() {
    if [ ! -f "$record" ]; then
        refuse "$product is not installed here (no $record)."
    fi
    check_writable "$(dirname "$record")"
    while IFS= read -r path; do
        [ -n "$path" ] || continue
        case "$path" in
            "$vst3"/*|"$lv2"/*|"$bin"/*|"$share"/*) ;;
            *) say "left $path alone: it is outside the installation folders"; continue ;;
        esac
        check_writable "$(dirname "$path")"
    done < "$record"
    while IFS= read -r path; do
        case "$path" in
            "$vst3"/*|"$lv2"/*|"$bin"/*|"$share"/*)
                if [ -e "$path" ] || [ -L "$path" ]; then
                    rm -rf -- "$path"
                    say "removed $path"
                fi ;;
        esac
    done < "$record"
    rm -f -- "$record"
    rmdir -- "$(dirname "$record")" 2>/dev/null || true
    say "$product is uninstalled."
}

install() {
    # Everything must be here before anything is touched.
    for required in PennockDravel.vst3/Contents/x86_64-linux/PennockDravel.so \
                    PennockDravel.lv2/libPennockDravel.so PennockDravel.lv2/manifest.ttl \
                    pennock-dravel pennock-dravel.desktop pennock-dravel.png; do
        if [ ! -e "$here/$required" ]; then
            refuse "this copy of $product is incomplete: $required is missing. Unpack the release again. Nothing was changed."
        fi
    done

    dirs=$(parts | while IFS='|' read -r _ dest; do dirname "$dest"; done)
    check_writable $dirs "$(dirname "$record")"

    tag=".dravel-new-$$"
    staged=""
    moved=""
    add() { if [ -z "$1" ]; then echo "$2"; else echo "$1$nl$2"; fi; }
    undo() {
        for dest in $moved; do
            rm -rf -- "$dest"
            if [ -e "$dest.dravel-old-$$" ]; then mv -- "$dest.dravel-old-$$" "$dest"; fi
        done
        for dest in $staged; do rm -rf -- "$dest$tag"; done
    }
    trap 'undo; echo "install.sh: the installation failed part way; the earlier state is restored" >&2; exit 2' INT TERM HUP

    # Stage every part beside its place.
    failed=""
    for line in $(parts); do
        source="$here/${line%%|*}"
        dest="${line#*|}"
        mkdir -p -- "$(dirname "$dest")" || { failed="$dest"; break; }
        rm -rf -- "$dest$tag"
        staged=$(add "$staged" "$dest")
        if [ "${dest##*.}" = desktop ]; then
            sed "s|@BIN@|$bin|g" "$source" > "$dest$tag" || { failed="$dest"; break; }
            chmod 644 "$dest$tag"
        else
            cp -R -- "$source" "$dest$tag" || { failed="$dest"; break; }
        fi
    done
    if [ -n "$failed" ]; then
        undo
        refuse "could not copy to $failed (is the disk full?). Nothing was changed."
    fi

    # Put the staged parts in place, keeping the old ones until all are in.
    for dest in $staged; do
        if [ -e "$dest" ] || [ -L "$dest" ]; then
            mv -- "$dest" "$dest.dravel-old-$$" || { failed="$dest"; break; }
        fi
        moved=$(add "$moved" "$dest")
        mv -- "$dest$tag" "$dest" || { failed="$dest"; break; }
    done
    if [ -n "$failed" ]; then
        undo
        refuse "could not replace $failed. The earlier installation is unchanged."
    fi
    trap - INT TERM HUP

    # Parts an earlier version installed that this one does not have go too.
    new_record=$(parts | while IFS='|' read -r _ dest; do echo "$dest"; done)
    if [ -f "$record" ]; then
        while IFS= read -r old; do
            [ -n "$old" ] || continue
            if echo "$new_record" | grep -Fqx -- "$old"; then continue; fi
            case "$old" in
                "$vst3"/*|"$lv2"/*|"$bin"/*|"$share"/*) rm -rf -- "$old"; say "removed $old (no longer part of $product)" ;;
            esac
        done < "$record"
    fi
    for dest in $staged; do rm -rf -- "$dest.dravel-old-$$"; done

    mkdir -p -- "$(dirname "$record")"
    echo "$new_record" > "$record.tmp" && mv -- "$record.tmp" "$record"
    for dest in $staged; do say "installed $dest"; done
    if command -v update-desktop-database > /dev/null 2>&1; then
        update-desktop-database -q "$share/applications" 2> /dev/null || true
    fi
    say "$product is installed. Rescan plug-ins in your host to find it."
}

"$action"
