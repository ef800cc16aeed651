# cmake -DSOURCE_DIR=... -DDEST_DIR=... -DFILES=a;b -P dos_text_files.cmake
# Copies text files with their line ends turned into DOS's CR LF.
file(MAKE_DIRECTORY ${DEST_DIR})
foreach(name IN LISTS FILES)
  file(READ ${SOURCE_DIR}/${name} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${DEST_DIR}/${name} "${text}")
endforeach()
