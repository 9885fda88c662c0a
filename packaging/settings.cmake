# Settings of a release that every package states: the Debian package (packaging/) and the
# Windows program's version information and installer (packaging/windows/).

set(COLVETRA_PACKAGE_MAINTAINER "Colvetra <mantenedor@exemplo.invalid>"
    CACHE STRING "Maintainer named in the Debian package")
# The licence is the makers' to choose: placeholders until they do.
set(COLVETRA_LICENSE "LicenseRef-proprietary" CACHE STRING "Licence name (SPDX) of the program")
set(COLVETRA_LICENSE_TEXT
    "Todos os direitos reservados. Texto provisório: os fabricantes ainda não escolheram a licença do programa."
    CACHE STRING "Licence text in the package's copyright file; lines separated by |")
set(COLVETRA_COPYRIGHT "2026 Colvetra" CACHE STRING "Copyright line of the package")
# The release's date, for the changelog and the manual page (fixed, so builds repeat).
set(COLVETRA_RELEASE_DATE "2026-12-15")
set(COLVETRA_CHANGELOG_DATE "Tue, 15 Dec 2026 00:00:00 +0000")
