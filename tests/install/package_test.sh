#!/usr/bin/env bash
# The Debian package: CPack makes it from the build tree; it holds the install
# tree under /usr, its Depends are computed from the binaries, lintian finds
# no error in it, and the programs unpacked from it start and run an action.
# With the background removal model installed where scripts/install-model
# puts it, the unpacked program offers "Cut Out".
#
#   package_test.sh BUILD_DIR
build=$1
. "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/package/ostreltools_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no package: $(ls "$work/package")"

# The control fields: Depends from dpkg-shlibdeps (the Qt and image
# libraries the programs link), the runtime helpers as Recommends.
dpkg-deb --field "$deb" Package Architecture Depends Recommends >"$work/control.txt"
grep -qx 'Package: ostreltools' "$work/control.txt" || fail "wrong package name: $(cat "$work/control.txt")"
for library in libc6 libqt6widgets6 libvips42 libcurl4; do
    grep '^Depends:' "$work/control.txt" | grep -q "$library" || fail "Depends lacks $library: $(cat "$work/control.txt")"
done
grep '^Recommends:' "$work/control.txt" | grep -q 'xdg-utils' || fail "Recommends lacks xdg-utils"

# The package holds exactly what the install tree holds, under /usr.
cmake --install "$build" --prefix "$work/tree/usr" >/dev/null || fail "cmake --install failed"
(cd "$work/tree" && find . -type f | sed 's|^\./|/|' | sort) >"$work/tree.txt"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort >"$work/package.txt"
diff -u "$work/tree.txt" "$work/package.txt" || fail "the package and the install tree differ"

# Lintian: no error; warnings are shown, not fatal.
lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.txt" 2>&1
status=$?
cat "$work/lintian.txt"
[ $status -eq 0 ] || fail "lintian found errors"

# Unpacked, the programs start and work on the package's own libraries.
dpkg-deb -x "$deb" "$work/root"
check_programs_run "$work/root/usr/bin"
models=/usr/local/share/OstrelTools/models
if [ -f "$models/isnet.json" ]; then
    QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/ostrel-action" list --mode tools "$work/in/picture.png" \
        | grep -q '^tools.image.removeBackground' || fail "the packaged program does not find the model in $models"
else
    echo "note: no model in $models (scripts/install-model not run): its lookup is not checked"
fi
echo ok
