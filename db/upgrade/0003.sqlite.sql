-- Version 3: the senders' attempt history.
--
-- One row per attempt of the integration's own senders (command line,
-- service) at a document, and per action taken by hand (void, reconcile, a
-- resend): when it started (milliseconds since 1970-01-01 UTC by the
-- sender's clock) and how long it took, the document, the picking order it
-- wrote (none when it wrote none), who sent it (WM12_SENDER 'command' or
-- 'service', with the instance's name, and the operating-system user for an
-- action by hand), what it was (WM12_ACTION), how it ended (WM12_OUTCOME:
-- sent, failed, skipped, settled, voided), the WMS step and error code of a
-- failure, a skip's reason code, the reason text with secrets masked, and
-- the document's fingerprint for skips that hold until its data change.
CREATE TABLE WM12_ATTEMPT (
  WM12_ID            INTEGER PRIMARY KEY AUTOINCREMENT,
  WM12_STARTED       INTEGER NOT NULL,
  WM12_DURATIONMS    INTEGER NOT NULL,
  WM12_DITTA_CG18    INTEGER NOT NULL,
  WM12_NUMREG_CO99   INTEGER NOT NULL,
  WM12_ID_WM10       INTEGER,
  WM12_SENDER        TEXT NOT NULL,
  WM12_INSTANCE      TEXT NOT NULL,
  WM12_USER          TEXT,
  WM12_ACTION        TEXT NOT NULL,
  WM12_OUTCOME       TEXT NOT NULL,
  WM12_WMSSTEP       TEXT,
  WM12_WMSERROR      INTEGER,
  WM12_REASONCODE    TEXT,
  WM12_REASON        TEXT,
  WM12_FINGERPRINT   TEXT
);
CREATE INDEX WM12_ATTEMPT_DOC ON WM12_ATTEMPT (WM12_DITTA_CG18, WM12_NUMREG_CO99, WM12_ID);
CREATE INDEX WM12_ATTEMPT_STARTED ON WM12_ATTEMPT (WM12_STARTED);

INSERT INTO WM99_SCHEMA (WM99_VERSION) VALUES (3);
