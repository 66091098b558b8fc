# Build step: compresses one file with gzip, as distributions ship man pages.
# Expects HH_INPUT (a file name in the working directory) and HH_OUTPUT.
file(ARCHIVE_CREATE OUTPUT "${HH_OUTPUT}" PATHS "${HH_INPUT}" FORMAT raw COMPRESSION GZip
     MTIME "2026-12-20")
