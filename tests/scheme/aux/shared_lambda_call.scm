;; read by top_level_let_reach.scm, loaded into a let that binds +: the
;; shared lambda form that the file has already run outside that let
((shared-lambda) 3)
