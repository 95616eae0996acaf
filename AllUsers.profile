[ALLUSERS]
BoatModelPath=/boats/mine.obj
