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
  WM12_ID            INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
  WM12_STARTED       BIGINT NOT NULL,
  WM12_DURATIONMS    INT NOT NULL,
  WM12_DITTA_CG18    INT NOT NULL,
  WM12_NUMREG_CO99   BIGINT NOT NULL,
  WM12_ID_WM10       INT,
  WM12_SENDER        NVARCHAR(10) NOT NULL,
  WM12_INSTANCE      NVARCHAR(100) NOT NULL,
  WM12_USER          NVARCHAR(100),
  WM12_ACTION        NVARCHAR(20) NOT NULL,
  WM12_OUTCOME       NVARCHAR(10) NOT NULL,
  WM12_WMSSTEP       NVARCHAR(40),
  WM12_WMSERROR      INT,
  WM12_REASONCODE    NVARCHAR(40),
  WM12_REASON        NVARCHAR(2000),
  WM12_FINGERPRINT   NVARCHAR(32)
);
CREATE INDEX WM12_ATTEMPT_DOC ON WM12_ATTEMPT (WM12_DITTA_CG18, WM12_NUMREG_CO99, WM12_ID);
CREATE INDEX WM12_ATTEMPT_STARTED ON WM12_ATTEMPT (WM12_STARTED);

INSERT INTO WM99_SCHEMA (WM99_VERSION) VALUES (3);
