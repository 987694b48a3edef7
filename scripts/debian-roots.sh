# Debian roots made with debootstrap, shared by scripts/test-clean-install and
# scripts/test-in-debian13. Sourced, not run; needs root.
#
# A root is made once per release, kind and package list and kept as a tar file
# under ~/.cache/pennock-dravel/roots (or $XDG_CACHE_HOME); later runs unpack it.
# Mount points are recorded in roots_mounts and undone by roots_unmount_all.

roots_cache="${XDG_CACHE_HOME:-$HOME/.cache}/pennock-dravel/roots"
roots_mounts=()

# The Debian mirror this machine's apt uses (debootstrap's default when none).
roots_mirror="$(grep -rhoE '^(URIs:|deb) +[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2> /dev/null \
                | head -n1 | sed -E 's/^(URIs:|deb) +//; s/ *$//' || true)"

in_root() { chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "${@:2}"; }

# roots_make RELEASE KIND "PACKAGES" DIR [LOG_DIR]: a minimal root (minbase) with
# PACKAGES, unpacked from the cache or made and cached. KIND only names the tar file.
roots_make() {
    local release="$1" kind="$2" packages="$3" dir="$4" logs="${5:-/tmp}"
    local key tarball
    key="$(echo "1 $release $packages" | sha256sum | cut -c1-12)"
    tarball="$roots_cache/$release-$kind-$key.tar"
    mkdir -p "$dir" "$roots_cache"
    if [[ -f "$tarball" ]]; then
        tar -C "$dir" -xf "$tarball"
        return 0
    fi
    echo "making a Debian $release $kind root (cached in $tarball)"
    local args=(--variant=minbase)
    [[ -n "$packages" ]] && args+=("--include=$(echo $packages | tr ' ' ',')")
    args+=("$release" "$dir")
    [[ -n "$roots_mirror" ]] && args+=("$roots_mirror")
    if ! debootstrap "${args[@]}" > "$logs/debootstrap-$release-$kind.log" 2>&1; then
        tail -n 20 "$logs/debootstrap-$release-$kind.log" >&2
        echo "debootstrap $release failed" >&2
        return 1
    fi
    in_root "$dir" apt-get clean
    roots_save "$dir" "$tarball"
}

# roots_save DIR TARBALL: keeps a root (unmounted) in the cache.
roots_save() {
    tar -C "$1" --one-file-system -cf "$2.part" . && mv "$2.part" "$2"
}

# roots_tarball RELEASE KIND KEY_TEXT: the cache file for a root derived from
# another one (e.g. one with a build's packages installed).
roots_tarball() {
    echo "$roots_cache/$1-$2-$(echo "1 $1 $3" | sha256sum | cut -c1-12).tar"
}

roots_mount() {   # roots_mount ARGS... TARGET
    mount "$@"
    roots_mounts+=("${*: -1}")
}

roots_mount_proc() { roots_mount -t proc proc "$1/proc"; }

roots_unmount_all() {
    local i
    for ((i = ${#roots_mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${roots_mounts[$i]}" 2> /dev/null || true
    done
    roots_mounts=()
}
