# The program's layers, each after those it uses. A layer's files include only files of their own layer
# and of the layers it uses, directly or through them; its library links only those.
# check-layers.cmake holds every file of chess/, uci/ and gui/ to this; a new file goes into
# the list of its layer. Entries may be patterns.
set(ZELPHYR_LAYERS board engine game uci textmode gui entry)

# Pieces, moves, the board and its rules, and reading and writing them as text; with them the
# small helpers every layer may use (strings, clock, int clamping).
set(LAYER_board_USES)
set(LAYER_board_FILES
  chess/BitBoard.h
  chess/ChessParseError.h
  chess/Clock.h
  chess/IntClamp.h
  chess/Move.h
  chess/MoveGen.h chess/MoveGen.cpp
  chess/DecimalNumber.h chess/DecimalNumber.cpp
  chess/NumberFormatError.h
  chess/Piece.h
  chess/Position.h chess/Position.cpp
  chess/Sha1.h
  chess/StringFormat.h chess/StringFormat.cpp
  chess/StringUtil.h
  chess/TextIO.h chess/TextIO.cpp
  chess/UciMove.h chess/UciMove.cpp
  chess/UndoInfo.h
  chess/ZobristKeys.h chess/ZobristKeys.cpp)

# Search, evaluation, the tables it keeps and the opening book.
set(LAYER_engine_USES board)
set(LAYER_engine_FILES
  chess/Book.h chess/Book.cpp
  chess/EngineName.h
  chess/Evaluate.h chess/Evaluate.cpp
  chess/History.h chess/History.cpp
  chess/KillerTable.h chess/KillerTable.cpp
  chess/MoveListSelector.h
  chess/Resources.h chess/Resources.cpp
  chess/Search.h chess/Search.cpp
  chess/TranspositionTable.h chess/TranspositionTable.cpp)

# A game: its record and the players that take part in it.
set(LAYER_game_USES engine)
set(LAYER_game_FILES
  chess/ComputerPlayer.h chess/ComputerPlayer.cpp
  chess/GameRecord.h chess/GameRecord.cpp
  chess/Player.h)

# Front ends: the UCI protocol, the text-mode console and the graphical front end.
set(LAYER_uci_USES game)
set(LAYER_uci_FILES uci/*.h uci/*.cpp)

set(LAYER_textmode_USES game)
set(LAYER_textmode_FILES
  chess/Game.h chess/Game.cpp
  chess/HumanPlayer.h chess/HumanPlayer.cpp
  chess/LineReader.h chess/LineReader.cpp
  chess/TestSuite.h chess/TestSuite.cpp)

set(LAYER_gui_USES game)
set(LAYER_gui_FILES gui/*.h gui/*.cpp)

# The process entry: picks a front end from the command line.
set(LAYER_entry_USES textmode uci gui)
set(LAYER_entry_FILES
  chess/Main.h chess/Main.cpp
  chess/ProgramEntry.cpp)

# The folders whose every file must belong to a layer.
set(ZELPHYR_LAYERED_FILES chess/*.h chess/*.cpp uci/*.h uci/*.cpp gui/*.h gui/*.cpp)

# LAYER_<name>_PATHS: the layer's files, patterns resolved, relative to root.
macro(zelphyr_resolve_layers root)
  foreach(layer ${ZELPHYR_LAYERS})
    set(LAYER_${layer}_PATHS)
    foreach(entry ${LAYER_${layer}_FILES})
      file(GLOB found RELATIVE ${root} ${root}/${entry})
      list(APPEND LAYER_${layer}_PATHS ${found})
    endforeach()
  endforeach()
endmacro()
