# The program's layers, each after those it uses, and the folder that holds each. A layer's files
# include only files of their own layer and of the layers it uses, directly or through them; its
# library links only those. check-layers.cmake holds every file to this. A layer is its folder:
# a new file joins the layer of the folder it is put in.
set(ZELPHYR_LAYERS board engine game uci textmode gui entry)

# Pieces, moves, the board and its rules, and reading and writing them as text; with them the
# small helpers every layer may use (strings, clock, int clamping).
set(LAYER_board_USES)
set(LAYER_board_DIR chess/board)

# Search, evaluation, the tables it keeps, the opening book and the driver that runs a search.
set(LAYER_engine_USES board)
set(LAYER_engine_DIR chess/engine)

# A game: its record and the players that take part in it.
set(LAYER_game_USES engine)
set(LAYER_game_DIR chess/game)

# Front ends: the UCI protocol, the text-mode console and the graphical front end.
set(LAYER_uci_USES game)
set(LAYER_uci_DIR uci)

set(LAYER_textmode_USES game)
set(LAYER_textmode_DIR chess/textmode)

set(LAYER_gui_USES game)
set(LAYER_gui_DIR gui)

# The process entry: picks a front end from the command line.
set(LAYER_entry_USES textmode uci gui)
set(LAYER_entry_DIR chess/entry)

# The folders whose every source file must belong to a layer: a file directly in chess/ belongs
# to none.
set(ZELPHYR_LAYERED_FILES chess/*.h chess/*.cpp chess/*/*.h chess/*/*.cpp uci/*.h uci/*.cpp gui/*.h gui/*.cpp)

# LAYER_<name>_PATHS: the layer's source files, relative to root.
macro(zelphyr_resolve_layers root)
  foreach(layer ${ZELPHYR_LAYERS})
    file(GLOB LAYER_${layer}_PATHS RELATIVE ${root}
         ${root}/${LAYER_${layer}_DIR}/*.h ${root}/${LAYER_${layer}_DIR}/*.cpp)
  endforeach()
endmacro()
