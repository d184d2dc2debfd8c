-- The analytics database's stored function that ranks plate texts by the letters they share: the number of
-- positions at which both texts have the same character. One statement, without a delimiter of its own: the
-- demo's seeding (scripts/run.sh) ends it with its own, the tests run it as it is.
CREATE FUNCTION sum_of_matched_letters(a TEXT, b TEXT) RETURNS INT DETERMINISTIC
BEGIN
    DECLARE n INT DEFAULT 0;
    DECLARE i INT DEFAULT 1;
    WHILE i <= LEAST(CHAR_LENGTH(a), CHAR_LENGTH(b)) DO
        IF BINARY SUBSTRING(a, i, 1) = BINARY SUBSTRING(b, i, 1) THEN
            SET n = n + 1;
        END IF;
        SET i = i + 1;
    END WHILE;
    RETURN n;
END
